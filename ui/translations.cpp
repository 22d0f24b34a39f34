#include "ui/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

const QString OWN_PREFIX = QStringLiteral(":/i18n/corvane_");

// "de_DE.UTF-8@euro" is "de_DE" to Qt; "C" and "POSIX" name no language.
QString locale_name(QString value) {
    value = value.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    return value == QLatin1String("C") || value == QLatin1String("POSIX") ? QString() : value;
}

} // namespace

Translations::Translations() = default;
Translations::~Translations() = default;

QStringList Translations::wanted_languages(const QProcessEnvironment& environment) {
    QString locale;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = environment.value(QString::fromLatin1(variable));
        if (!locale.isEmpty())
            break;
    }
    const QString named = locale_name(locale);
    QStringList wanted;
    // As gettext has it: LANGUAGE counts only where a locale other than C is chosen.
    if (!named.isEmpty())
        for (const QString& entry :
             environment.value(QStringLiteral("LANGUAGE")).split(QLatin1Char(':'), Qt::SkipEmptyParts))
            if (const QString language = locale_name(entry); !language.isEmpty())
                wanted << language;
    if (!named.isEmpty())
        wanted << named;
    return wanted;
}

QStringList Translations::available() {
    QStringList languages;
    QDirIterator files(QStringLiteral(":/i18n"), {QStringLiteral("corvane_*.qm")});
    while (files.hasNext())
        languages << files.next().section(QLatin1Char('_'), 1).section(QLatin1Char('.'), 0, 0);
    languages.sort();
    return languages;
}

QString Translations::install(QCoreApplication& app, const QStringList& wanted) {
    for (const QString& name : wanted) {
        // "de_AT" is served by German; a language spoken nowhere in particular ("de") too.
        const QString language = QLocale(name).name().section(QLatin1Char('_'), 0, 0);
        if (language == QLatin1String("en"))
            return {};
        auto own = std::make_unique<QTranslator>();
        if (!own->load(OWN_PREFIX + language + QStringLiteral(".qm")))
            continue;
        // Missing only where Qt's translations are not installed: the standard buttons then stay
        // English, everything else is translated.
        auto qt = std::make_unique<QTranslator>();
        if (qt->load(QLocale(name), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            app.installTranslator(qt.get());
            installed_.push_back(std::move(qt));
        }
        app.installTranslator(own.get());
        installed_.push_back(std::move(own));
        return language;
    }
    return {};
}
