// A Windows stand-in for a chess interface, for the test of an interface that
// vanishes: starts the engine named on the command line over pipes, gives it
// ten minutes for its answer to a move, and once the engine's first thinking
// line arrives prints "thinking" and waits to be killed.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: interface_stand_in ENGINE\n");
        return 2;
    }
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE engine_in_read, engine_in_write, engine_out_read, engine_out_write;
    if (!CreatePipe(&engine_in_read, &engine_in_write, &inherit, 0) ||
        !CreatePipe(&engine_out_read, &engine_out_write, &inherit, 0))
        return 1;
    // Only the engine's ends are inherited.
    SetHandleInformation(engine_in_write, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(engine_out_read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = engine_in_read;
    startup.hStdOutput = engine_out_write;
    startup.hStdError = engine_out_write;
    PROCESS_INFORMATION engine;
    char command[1024];
    snprintf(command, sizeof command, "\"%s\"", argv[1]);
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &engine)) {
        fprintf(stderr, "cannot start %s\n", argv[1]);
        return 1;
    }
    CloseHandle(engine_in_read);
    CloseHandle(engine_out_write);

    static const char input[] =
        "st 600\nsetboard r1b2rk1/pp1nqppp/2p1pn2/3p4/2PP4/2NBPN2/PPQ2PPP/R3K2R w KQ - 0 10\ne1g1\n";
    DWORD written;
    WriteFile(engine_in_write, input, DWORD(sizeof input - 1), &written, nullptr);

    // Thinking lines begin with the depth; every other line with a word.
    char line[4096];
    size_t length = 0;
    for (;;) {
        char c;
        DWORD got;
        if (!ReadFile(engine_out_read, &c, 1, &got, nullptr) || got == 0) {
            fprintf(stderr, "the engine ended before it thought\n");
            return 1;
        }
        if (c != '\n') {
            if (length < sizeof line - 1) line[length++] = c;
            continue;
        }
        bool thinking = length > 0 && (line[0] == ' ' || (line[0] >= '0' && line[0] <= '9'));
        length = 0;
        if (thinking) break;
    }
    printf("thinking\n");
    fflush(stdout);
    Sleep(INFINITE);
    return 0;
}
