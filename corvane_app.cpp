#include "corvane_app.h"

#include <QApplication>

CorvaneApp::CorvaneApp(int& argc, char** argv) { (void)argc, (void)argv; }

CorvaneApp::~CorvaneApp() = default;

int CorvaneApp::run() { return QApplication::exec(); }
