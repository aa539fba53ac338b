#pragma once
// Whether the tests run in the build with AddressSanitizer and UndefinedBehaviorSanitizer
// (VT_SANITIZE, the sanitizer stage of CI), and how far bounds on time and memory stretch there.
namespace vt::test {

constexpr bool underSanitizer()
{
#ifdef VT_TEST_UNDER_SANITIZER
    return true;
#else
    return false;
#endif
}

// There the program runs at -O1 with every memory access checked, several times slower, and
// AddressSanitizer adds shadow memory and red zones and holds freed blocks back (up to 256 MB)
// before reuse. A bound on a stall or on memory growth is multiplied by this factor; everywhere
// else it is 1.
inline constexpr int kSanitizerFactor = underSanitizer() ? 4 : 1;

} // namespace vt::test
