#include "corvane_app.h"
#include "ui/styles.h"

#include <exception>

int main(int argc, char** argv) {
    StyleRes::build_global_style();
    try {
        CorvaneApp app(argc, argv);
        return app.run();
    } catch (const std::exception&) {
        // The controller has already told the person why the vault could not be opened.
        return 1;
    }
}
