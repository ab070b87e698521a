#pragma once
// The window's language. Japanese unless the user asks for English: by the
// option "--lang en|ja" (which wins), the variable TORVANE_LANG, or the key
// "Language=en|ja" in the settings file's [Options] section, in that order.
// The chosen texts come from translations built into the program; the window
// and its tools are made after UseLanguage, main thread only.
#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>

namespace torvane::ui {

enum class Language { Japanese, English };

// "en" or "ja" (any letter case); nothing for another text.
std::optional<Language> LanguageNamed(const QString& name);

struct LanguageChoice {
    Language language = Language::Japanese;
    // The command line without "--lang" and its value, for the window.
    QStringList arguments;
    // A "--lang" without a known value: the program stops with this text.
    QString error;
    // An unknown value of the variable or the key, ignored: told to the user.
    QStringList warnings;
    // Both quote the value given escaped and cut to a line (files::Printable,
    // files::Excerpt): it may come from anyone.
};

// `variable` is TORVANE_LANG's value, nothing when unset. The settings file
// is only read; a missing or unreadable one has no choice in it.
LanguageChoice ChooseLanguage(const QStringList& arguments, const std::optional<QString>& variable,
                              const std::filesystem::path& settingsFile);

// Puts the language's texts in place for every window made after, and makes
// it the serial component's language for its error texts.
void UseLanguage(Language language);
Language CurrentLanguage();

}  // namespace torvane::ui
