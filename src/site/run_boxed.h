// The runner behind the hidden "--box" argument of our executable: applies a box's rules
// to itself, then executes the program in them.
#pragma once

namespace fz {

// argv: <executable> "--box" <rules from encodeRules> "--" <program> <arguments...>.
// Locks the process in with Landlock (files and TCP ports), sets no_new_privs, loads the
// seccomp filter and executes the program, keeping the environment and every open
// descriptor. On failure it prints the reason to standard error and never runs the
// program: before locking in it returns 126; once locked in, it ends the process with 126
// at once (no exit handlers run inside the box).
int runBoxed(int argc, char** argv);

}  // namespace fz
