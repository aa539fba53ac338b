#pragma once
// A connection that finds its database file held by another connection's write waits in SQLite's
// busy handler, which sleeps through the file layer (the VFS) of its connection. While a
// HeldFileWaits lives, connections opened meanwhile use a file layer that tells the test when one
// of them sleeps so: a test holding a write can end it once the program's writer has met it,
// instead of holding it for a guessed time. Connections opened before are not seen.
namespace vt::test {

class HeldFileWaits {
public:
    HeldFileWaits();
    ~HeldFileWaits();
    HeldFileWaits(const HeldFileWaits&) = delete;
    HeldFileWaits& operator=(const HeldFileWaits&) = delete;

    // Blocks the calling thread until a connection sleeps in a wait on a held file after this
    // call. A wait sleeps again and again until the file is free, so one that began before the
    // call is seen too. false when none did within ms, which only bounds a hung test.
    bool waitForAWaiter(int ms = 60000);
};

} // namespace vt::test
