// The text of the UCI protocol: its tokens, its move text and its
// "info string" lines, for the commands, the "go" arguments and the input
// thread alike.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "movegen/movegen.h"
#include "uci/uci.h"

static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char *uci_find_token(const char *text, size_t *length) {
    while (is_blank(*text)) text++;
    size_t n = 0;
    while (text[n] && !is_blank(text[n])) n++;
    *length = n;
    return n ? text : nullptr;
}

char *uci_next_token(char **cursor) {
    size_t length;
    char *start = const_cast<char *>(uci_find_token(*cursor, &length));
    if (!start) {
        *cursor += strlen(*cursor);
        return nullptr;
    }
    char *end = start + length;
    if (*end) *end++ = 0;
    *cursor = end;
    return start;
}

void uci_info_string(const char *format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    printf("info string %s\n", text);
}

static bool is_square_text(const char *text) {
    return text[0] >= 'a' && text[0] <= 'h' && text[1] >= '1' && text[1] <= '8';
}

bool uci_parse_move(const char *text, Move *out) {
    size_t length = strlen(text);
    if (length != 4 && length != 5) return false;
    if (!is_square_text(text) || !is_square_text(text + 2)) return false;
    bool lettered = length == 5;
    if (lettered && !strchr("qrbnQRBN", text[4])) return false;
    ply = 0;
    Move m;
    if (!parse_move_text(text, &m)) return false;
    // The coordinate reader takes a queen for a missing letter and ignores
    // one after a move that is no promotion; UCI names the piece always.
    if (move_is_promotion(m) != lettered) return false;
    *out = m;
    return true;
}
