// The subcommands of extimg. Each is a thin client of the library's public
// interface: argv[0] is the subcommand's name; the result is the exit status
// (0 success, 1 failure of the work, 2 wrong usage). Each lists its options
// once, in the table its CommandLine reads the line and writes the help
// from (cli_args.h); errors go through its ErrorReport (cli_output.h) to
// standard error, one line each, prefixed with "extimg <command>: ".
#pragma once

int runInfoCommand(int argc, char **argv);
int runConvertCommand(int argc, char **argv);
int runWbmpCommand(int argc, char **argv);
int runThumbCommand(int argc, char **argv);
int runSheetCommand(int argc, char **argv);
int runRenderCommand(int argc, char **argv);
int runDateCommand(int argc, char **argv);
int runPosterCommand(int argc, char **argv);
int runRotateCommand(int argc, char **argv);
int runFlipCommand(int argc, char **argv);
int runResizeCommand(int argc, char **argv);
int runAdjustCommand(int argc, char **argv);
int runPlayCommand(int argc, char **argv);
int runViewCommand(int argc, char **argv);
