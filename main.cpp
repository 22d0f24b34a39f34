#include "corvane_app.h"
#include "ui/styles.h"

int main(int argc, char** argv) {
    StyleRes::build_global_style();
    CorvaneApp app(argc, argv);
    return app.run();
}
