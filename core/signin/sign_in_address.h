#pragma once

#include <QString>

// What the program does with a credential's address: the host shown beside its name and
// looked for in another window's title, and whether it may be opened in the browser.
class SignInAddress {
public:
    SignInAddress() = delete;

    // The host in lower case ("accounts.example.com"), also of an address written without a
    // scheme ("example.com/login"); empty when there is none.
    static QString host(const QString& address);
    // Whether the address is an http or https one with a host: nothing else is handed to the
    // browser (a file: or javascript: address stored in a credential could run anything).
    static bool is_web(const QString& address);
};
