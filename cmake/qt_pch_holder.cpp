// Built only for the precompiled headers the Qt test programs share.
int main() { return 0; }
