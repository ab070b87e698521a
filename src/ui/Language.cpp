/*
 * Picks the program's language and puts its translation in place. ChooseLanguage asks the command
 * line, then the variable's value, then the settings file, and stops at the first one that names a
 * language; it changes no shared state and hands back the choice with any error or warnings.
 * UseLanguage acts on a language: it swaps the installed translator and records the language that
 * CurrentLanguage reports.
 */
#include "ui/Language.h"

#include <QCoreApplication>
#include <QTranslator>

#include <memory>

#include "files/FileBytes.h"
#include "files/MemIniFile.h"
#include "files/PrintableText.h"

namespace torvane::ui {
namespace {

constexpr char kOption[] = "--lang";

Language current = Language::Japanese;

// A value the user or another program gave, as a message shows it: escaped
// (no control byte reaches the terminal) and cut to a line.
QString Shown(const QString& value)
{
    return QString::fromStdString(files::Printable(files::Excerpt(value.toStdString())));
}

std::optional<QString> SettingsFileChoice(const std::filesystem::path& settingsFile)
{
    // A missing key and a file error both end in nullopt, so the caller goes on without a warning;
    // exceptions of other types pass through.
    try {
        const auto value = files::MemIniFile::ReadFile(settingsFile).ReadString("Options", "Language");
        if (value)
            return QString::fromStdString(*value);
    } catch (const files::FileError&) {
        // An unreadable file chooses nothing, as it gives the port box its defaults.
    }
    return std::nullopt;
}

// Takes "--lang VALUE" and "--lang=VALUE" out of `arguments`; the last one counts.
std::optional<QString> TakeOption(QStringList& arguments, QString& error)
{
    std::optional<QString> value;
    const QString option = QString::fromLatin1(kOption);
    // Starts at 1 to skip the program name. The index advances only past arguments that stay,
    // since a removal slides the next one into place: prog --lang en x --lang=ja leaves prog x and
    // yields ja.
    for (qsizetype i = 1; i < arguments.size();) {
        if (arguments[i] == option) {
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("--lang needs a value: en or ja");
                arguments.remove(i);
                continue;
            }
            value = arguments[i + 1];
            arguments.remove(i, 2);
        } else if (arguments[i].startsWith(option + QLatin1Char('='))) {
            // The extra 1 skips the equals sign. "--lang=" gives an empty value, not nullopt, so
            // ChooseLanguage reports it as an error.
            value = arguments[i].mid(option.size() + 1);
            arguments.remove(i);
        } else {
            ++i;
        }
    }
    return value;
}

}  // namespace

std::optional<Language> LanguageNamed(const QString& name)
{
    if (name.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0)
        return Language::English;
    if (name.compare(QLatin1String("ja"), Qt::CaseInsensitive) == 0)
        return Language::Japanese;
    return std::nullopt;
}

LanguageChoice ChooseLanguage(const QStringList& arguments, const std::optional<QString>& variable,
                              const std::filesystem::path& settingsFile)
{
    LanguageChoice choice;
    choice.arguments = arguments;
    if (const auto option = TakeOption(choice.arguments, choice.error)) {
        if (const auto language = LanguageNamed(*option)) {
            choice.language = *language;
            return choice;
        }
        choice.error = QStringLiteral("--lang %1: use en or ja").arg(Shown(*option));
    }
    // A bad option ends the search here with the language still at its default, while a bad
    // variable or settings value only adds a warning and lets the search go on.
    if (!choice.error.isEmpty())
        return choice;
    // An empty variable counts as unset and draws no warning.
    if (variable && !variable->isEmpty()) {
        if (const auto language = LanguageNamed(*variable)) {
            choice.language = *language;
            return choice;
        }
        choice.warnings
                << QStringLiteral("TORVANE_LANG=%1 is not a language (en or ja); ignored").arg(Shown(*variable));
    }
    if (const auto key = SettingsFileChoice(settingsFile); key && !key->isEmpty()) {
        if (const auto language = LanguageNamed(*key)) {
            choice.language = *language;
            return choice;
        }
        choice.warnings << QStringLiteral("Language=%1 in [Options] of %2 is not a language (en or ja); ignored")
                                   .arg(Shown(*key), Shown(QString::fromStdString(settingsFile.string())));
    }
    return choice;
}

void UseLanguage(Language language)
{
    // One translator for the program's lifetime, replaced on a change.
    static std::unique_ptr<QTranslator> translator;
    // The application holds only a bare pointer to the translator, so the static owns it. The
    // QCoreApplication must exist before this call for the installation to take effect.
    if (translator)
        QCoreApplication::removeTranslator(translator.get());
    translator = std::make_unique<QTranslator>();
    const QString file = language == Language::English ? QStringLiteral(":/i18n/torvane_en.qm")
                                                       : QStringLiteral(":/i18n/torvane_ja.qm");
    if (!translator->load(file))
        throw std::runtime_error("the program's translations are missing: " + file.toStdString());
    QCoreApplication::installTranslator(translator.get());
    // Set last, so a failed load throws before the reported language changes.
    current = language;
}

Language CurrentLanguage() { return current; }

}  // namespace torvane::ui
