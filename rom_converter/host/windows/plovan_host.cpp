// plovan's start on Windows. The arguments are taken as the C runtime
// splits them, without its pattern expansion: a name is used as typed.
extern "C" {
int _dowildcard = 0;
}
