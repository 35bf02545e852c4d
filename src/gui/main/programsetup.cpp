/*
 * Prepares a starting process in two independent steps: the logger takes its targets from the
 * command line and the configuration, then the user-interface language is chosen and its
 * catalogues are installed. The language search walks one ordered list and stops at the first
 * language it can take, so a single language serves the program's, Qt's and qtkeychain's texts. A
 * missing Qt or qtkeychain catalogue is logged and does not stop the start.
 */
#include "main/programsetup.h"

#include "configfile/configfile.h"
#include "logger/logger.h"
#include "settings/logbrowser/logbrowser.h"
#include "theme/theme.h"
#include "translations/translations.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLibraryInfo>
#include <QtCore/QLocale>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTranslator>

namespace {
Q_LOGGING_CATEGORY(lcProgramSetup, "gui.main", QtInfoMsg)

// Loads the first of the names that exists, each looked up in the folders in their order.
bool loadFirst(QTranslator *translator, const QStringList &names, const QStringList &folders)
{
    // The order of the names outranks the order of the folders: names {a, b} with folders {X, Y}
    // are tried as X/a, Y/a, X/b, Y/b.
    for (const auto &name : names) {
        for (const auto &folder : folders) {
            if (translator->load(name, folder)) {
                return true;
            }
        }
    }
    return false;
}

void install(QCoreApplication *app, QTranslator *translator, const char *failure)
{
    // Empty here means that nothing was loaded, which is normal for English without a catalogue
    // and already logged for the Qt and qtkeychain files. Such a translator stays behind as a
    // child of the application.
    if (translator->isEmpty()) {
        return;
    }
    if (!app->installTranslator(translator)) {
        qCCritical(lcProgramSetup) << failure;
        translator->deleteLater();
    }
}
}

namespace HVX {

void setupLogging(const CommandLineOptions &options)
{
    auto *logger = Logger::instance();
    logger->install();
    logger->setLogFlush(options.logFlush);
    // An option that was not given is empty and must not replace what the logger already uses.
    if (!options.logDir.isEmpty()) {
        logger->setLogDir(options.logDir);
    }
    if (!options.logFile.isEmpty()) {
        logger->setLogFile(options.logFile);
    }
    logger->setLogDebug(options.logDebug);
    LogBrowser::setupLoggingFromConfig();

    qCInfo(lcProgramSetup) << "##################" << Theme::instance()->appName() << "locale:" << QLocale::system().name()
                           << "version:" << Theme::instance()->aboutVersions(Theme::VersionFormat::OneLiner);
    qCInfo(lcProgramSetup) << "Arguments:" << QCoreApplication::arguments();
}

QString setupTranslations(QCoreApplication *app)
{
    const QString trPath = Translations::translationsDirectoryPath();
    qCDebug(lcProgramSetup) << "Translations directory path:" << trPath;

    QStringList uiLanguages = QLocale::system().uiLanguages();
    for (auto &language : uiLanguages) {
        // The system reports names such as "pt-BR", while the catalogue files are looked up with
        // an underscore, as "pt_BR".
        language.replace(QLatin1Char('-'), QLatin1Char('_'));
    }
    qCDebug(lcProgramSetup) << "UI languages:" << uiLanguages;

    const QString enforcedLocale = ConfigFile().uiLanguage();
    qCDebug(lcProgramSetup) << "Enforced language:" << enforcedLocale;
    if (!enforcedLocale.isEmpty()) {
        // Going first is all the priority the configured language gets: "de" before a system list
        // of fr_FR, fr gives de, fr_FR, fr, and without a German catalogue the search goes on to
        // French.
        uiLanguages.prepend(enforcedLocale);
    }

    for (QString language : std::as_const(uiLanguages)) {
        // Chinese is looked up by region, not by script, so the two script names are turned into
        // the matching region names before the files are searched.
        if (language == QLatin1String("zh_Hans")) {
            language = QStringLiteral("zh_CN");
        } else if (language == QLatin1String("zh_Hant")) {
            language = QStringLiteral("zh_TW");
        }

        auto *translator = new QTranslator(app);
        // QTranslator::load also tries shorter names, so "pt_BR" can be served by a "pt"
        // catalogue; the language kept and returned is still "pt_BR". English passes even when the
        // load fails.
        if (!translator->load(Translations::translationsFilePrefix() + language, trPath) && !language.startsWith(QLatin1String("en"))) {
            translator->deleteLater();
            continue;
        }
        qCInfo(lcProgramSetup) << "Using" << language << "translation" << translator->language();

        const QString qtTrPath = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        const QString qtTrFile = QStringLiteral("qt_") + language;
        const QString qtBaseTrFile = QStringLiteral("qtbase_") + language;
        qCDebug(lcProgramSetup) << "qtTrPath:" << qtTrPath << "qtTrFile:" << qtTrFile << "qtBaseTrFile:" << qtBaseTrFile;
        auto *qtTranslator = new QTranslator(app);
        if (!loadFirst(qtTranslator, {qtTrFile}, {qtTrPath, trPath}) && !loadFirst(qtTranslator, {qtBaseTrFile}, {qtTrPath, trPath})) {
            qCCritical(lcProgramSetup) << "Could not load Qt translations";
        }
        auto *keychainTranslator = new QTranslator(app);
        if (!loadFirst(keychainTranslator, {QStringLiteral("qtkeychain_") + language}, {qtTrPath, trPath})) {
            qCCritical(lcProgramSetup) << "Could not load qtkeychain translations";
        }

        // Qt searches the translator installed last first, so the program's own catalogue is asked
        // after the other two.
        install(app, translator, "Failed to install translator");
        install(app, qtTranslator, "Failed to install Qt translator");
        install(app, keychainTranslator, "Failed to install qtkeychain translator");

        // Without a configured language the default locale stays the system's, so number and date
        // formats do not follow a merely matched catalogue.
        if (language == enforcedLocale) {
            const QLocale locale(language);
            qCDebug(lcProgramSetup) << "language" << language << "was enforced, changing default locale to" << locale;
            QLocale::setDefault(locale);
        }
        return language;
    }
    return {};
}

}
