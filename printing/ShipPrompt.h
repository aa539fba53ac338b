#pragma once
// The ship prompt's 以后不再提示 box as it stands now, for the print paths that decide whether
// to offer shipping after a print run.

// True when the box is ticked: the open prompt window's box (which follows 打印后提示发货 and
// the user's clicks during the run), else the stored choice the box is created from.
bool shipPromptBoxTicked(int storedChoice);
