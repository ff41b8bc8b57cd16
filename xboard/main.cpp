// Program entry: the engine's files live beside the executable, found from
// the system's record of the executable's path rather than from the name it
// was started by. The options print help or the version, or set the
// strength level of every search.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "xboard/xboard.h"
#include "platform/platform.h"

static const char USAGE[] = "usage: pelgrin [--help | --version | --elo N]\n";

// A level in the range as decimal digits alone; 0 for anything else.
static int parse_level(const char *text) {
    size_t length = strlen(text);
    if (length == 0 || length > 6 || strspn(text, "0123456789") != length) return 0;
    int elo = atoi(text);
    return elo >= STRENGTH_ELO_MIN && elo <= STRENGTH_ELO_MAX ? elo : 0;
}

static void print_help(const char *files_prefix) {
    printf("%s"
           "A chess engine for xboard and other interfaces of the xboard protocol (version 2).\n"
           "Started without arguments it reads the protocol's commands on standard input\n"
           "and answers on standard output.\n"
           "\n"
           "  --help     print this help and exit\n"
           "  --version  print the engine's name and version and exit\n"
           "  --elo N    play at the strength level N, an Elo from %d to %d (the top is\n"
           "             full strength); learning is off while a level is set\n"
           "\n",
           USAGE, STRENGTH_ELO_MIN, STRENGTH_ELO_MAX);
    front_end_print_files(files_prefix);
}

int main(int argc, char **argv) {
    char prefix[PREFIX_SIZE];
    const char *files_prefix;
    switch (front_end_arguments(argc, argv, prefix, &files_prefix)) {
    case FRONT_END_HELP: print_help(files_prefix); return 0;
    case FRONT_END_VERSION: printf("%s\n", ENGINE_NAME); return 0;
    case FRONT_END_OTHER: {
        int elo = argc == 3 && strcmp(argv[1], "--elo") == 0 ? parse_level(argv[2]) : 0;
        if (elo == 0) {
            fputs(USAGE, stderr);
            return 2;
        }
        xboard_limits.strength_elo = elo;
        break;
    }
    default: break;
    }
    return command_loop(files_prefix);
}
