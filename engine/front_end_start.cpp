// What both engine programs do at their start: the files' directory, the
// words --help and --version, and the process set-up before the first command.
#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "platform/platform.h"

int front_end_arguments(int argc, char **argv, char *prefix, const char **files_prefix) {
    bool fits = engine_program_prefix(argc > 0 && argv[0] ? argv[0] : "", prefix);
    // A directory too long for the prefix buffer: run without book and learn file.
    *files_prefix = fits ? prefix : nullptr;
    if (argc <= 1) return FRONT_END_RUN;
    if (argc == 2 && strcmp(argv[1], "--help") == 0) return FRONT_END_HELP;
    if (argc == 2 && strcmp(argv[1], "--version") == 0) return FRONT_END_VERSION;
    return FRONT_END_OTHER;
}

void front_end_print_files(const char *files_prefix) {
    EngineFiles files;
    engine_files_locate(files_prefix, &files);
    printf("Files for this user:\n"
           "  opening book  %s\n"
           "  learn file    %s\n"
           "See pelgrin(6).\n",
           files.book[0] ? files.book : "(none)", files.learn[0] ? files.learn : "(none)");
}

void front_end_start_process() {
    parent_watch_start();
    install_signal_handlers();
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stdin, nullptr, _IONBF, 0);
}
