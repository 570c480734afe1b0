#include "runner/desktop_program.h"

int main(int argc, char** argv) {
    return orbelle::runDesktopProgram(argc, argv);
}
