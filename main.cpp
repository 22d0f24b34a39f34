#include "corvane_app.h"

int main(int argc, char** argv) {
    return CorvaneApp::run_program(argc, argv);
}
