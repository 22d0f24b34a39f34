#pragma once

#include <QObject>

// The application controller: owns the application object, the database and authentication
// services, the lock timer and the only top-level window.
class CorvaneApp : public QObject {
    Q_OBJECT

public:
    CorvaneApp(int& argc, char** argv);
    ~CorvaneApp() override;

    int run();
};
