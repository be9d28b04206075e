#include <cstdio>

int main()
{
    std::fputs("ferlo: the main window is not built yet.\n", stderr);
    return 1;
}
