// The launcher: builds the machine from the options, picks a front end and
// runs the program on it.
#include <cstdio>

int main(int argc, char** argv) {
    std::puts("zarvoj: launcher not built yet");
    return 0;
}
