// The reference for PurgexCli's commands: a console program, built as the
// shipped programs are, that only returns. What PurgexCli takes beyond it is
// its own; the rest is the system's (here Wine's) process start.
int wmain() { return 0; }
