// A program of no code of the engine's: whether wine can run this target at all.
int main() { return 0; }
