// The window's language: how the user chooses it (option, variable, settings
// file, in that order), and the window, its refusal dialog and the serial
// component's errors in each language. Japanese stays the default.
#include <QProcess>
#include <QtTest>

#include <optional>

#include "WindowTestSupport.h"
#include "comm/CommX.h"
#include "ui/Language.h"
#include "ui/keikoku_u.h"
#include "ui/tools/TransactionLog.h"
#include "ui/tools/TransactionMonitorWindow.h"
#include "ui/tools/WindowTools.h"

using namespace torvane::ui;

namespace {

// Splits a row's text at blanks and drops empty pieces, so "T --lang= " would still give the two
// arguments "T" and "--lang=". An empty argument, or one with a blank inside, cannot be written
// this way.
QStringList Args(const char* text) { return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

// Keeps an unset variable apart from one set to nothing: a null pointer becomes nullopt, while ""
// becomes an empty string that is present.
std::optional<QString> Variable(const char* value)
{
    return value ? std::optional<QString>(QString::fromUtf8(value)) : std::nullopt;
}

// Answers every file dialog with a folder, where no parameter file can be saved.
class FolderAnsweringDialogs : public test::AnsweringDialogs {
public:
    explicit FolderAnsweringDialogs(QString folder) : folder_(std::move(folder)) {}
    bool ExecuteFileDialog(QWidget*, FileDialogRequest& request) override
    {
        // A folder's path cannot be opened for writing as a file, so accepting it drives the save
        // handler into its failure branch without touching permissions or filling a disk.
        request.fileName = folder_;
        request.filterIndex = 2;
        return true;
    }

private:
    QString folder_;
};

}  // namespace

// The tests fall into three groups: ChooseLanguage() called directly on made-up arguments,
// variable and settings file; windows built after UseLanguage(); and the program run as a process
// of its own.
class LanguageTest : public QObject {
    Q_OBJECT

private slots:
    // The language is shared by the whole process. Qt Test calls this after each test and each
    // data row, so the English set by englishWindow() does not reach the next test, whose first
    // pass chooses no language itself.
    void cleanup() { UseLanguage(Language::Japanese); }
    // Qt Test pairs a test with its rows by name: the function ending in _data runs first, then
    // the test once for each row.
    void choosesByOptionThenVariableThenFile_data();
    void choosesByOptionThenVariableThenFile();
    void refusesAnUnknownOptionValue_data();
    void refusesAnUnknownOptionValue();
    void quotesAHostileValueEscapedAndCut();
    void englishWindow();
    void japaneseByDefaultAndOnRequest();
    void programStopsOnAnUnknownLanguage();
};

void LanguageTest::choosesByOptionThenVariableThenFile_data()
{
    // QFETCH looks columns up by name and type, so a renamed or retyped column must be changed in
    // choosesByOptionThenVariableThenFile() too.
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("variable");  // "-" for unset
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("left");  // the arguments the window gets
    QTest::addColumn<int>("warnings");

    const QString en = QStringLiteral("[Options]\nLanguage=en\n");
    const QString ja = QStringLiteral("[Options]\r\nlanguage = JA\r\n");
    QTest::newRow("nothing chosen") << "T"
                                    << "-"
                                    << "" << false << "T" << 0;
    QTest::newRow("option") << "T --lang en"
                            << "-"
                            << "" << true << "T" << 0;
    // The option and its value are taken out of the arguments whichever way they are spelled, and
    // the rest keep their order: "T --lang=en -V" leaves "T -V" for the window.
    QTest::newRow("option with =, -V kept") << "T --lang=en -V"
                                            << "-"
                                            << "" << true << "T -V" << 0;
    QTest::newRow("-V before the option") << "T -V --lang en"
                                          << "-"
                                          << "" << true << "T -V" << 0;
    // Variable and file both say English here, so a Japanese result can come from the option
    // alone.
    QTest::newRow("option ja wins over variable") << "T --lang ja"
                                                  << "en" << en << false << "T" << 0;
    QTest::newRow("option en wins over file") << "T --lang en"
                                              << "-" << ja << true << "T" << 0;
    QTest::newRow("variable") << "T"
                              << "en"
                              << "" << true << "T" << 0;
    QTest::newRow("variable wins over file") << "T"
                                             << "ja" << en << false << "T" << 0;
    // A variable set to nothing counts as no choice: the file decides and no warning is given.
    // Compare the "fr" row below, where the file decides too but the user is told.
    QTest::newRow("empty variable: file") << "T"
                                          << "" << en << true << "T" << 0;
    QTest::newRow("file") << "T"
                          << "-" << en << true << "T" << 0;
    QTest::newRow("file, any case and blanks") << "T"
                                               << "en" << ja << true << "T" << 0;
    // The key counts under [Options] alone. In another section it is passed over silently, hence
    // no warning.
    QTest::newRow("key in another section") << "T"
                                            << "-"
                                            << "[TorvPort]\nLanguage=en\n"
                                            << false << "T" << 0;
    QTest::newRow("unknown variable: file, told") << "T"
                                                  << "fr" << en << true << "T" << 1;
    // The accepted values are the short codes, not language names: "english" is an unknown value,
    // which gives one warning and the Japanese default.
    QTest::newRow("unknown key: default, told") << "T"
                                                << "-"
                                                << "[Options]\nLanguage=english\n"
                                                << false << "T" << 1;
}

void LanguageTest::choosesByOptionThenVariableThenFile()
{
    QFETCH(QString, arguments);
    QFETCH(QString, variable);
    QFETCH(QString, settings);
    QFETCH(bool, english);
    QFETCH(QString, left);
    QFETCH(int, warnings);

    test::Sandbox sandbox;
    if (!settings.isEmpty())
        sandbox.WriteSettings(settings.toStdString());
    // A QString column cannot hold "no value", so "-" stands for nullopt and the empty cell stays
    // free to mean a variable set to nothing.
    const LanguageChoice choice = ChooseLanguage(
            Args(qPrintable(arguments)),
            variable == QLatin1String("-") ? std::nullopt : std::optional<QString>(variable), sandbox.SettingsFile());
    QVERIFY2(choice.error.isEmpty(), qPrintable(choice.error));
    QCOMPARE(choice.language == Language::English, english);
    // The whole list is compared, so the program name must still come first and nothing but the
    // option may be gone.
    QCOMPARE(choice.arguments, Args(qPrintable(left)));
    QCOMPARE(choice.warnings.size(), warnings);
}

void LanguageTest::refusesAnUnknownOptionValue_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown") << "T --lang de"
                             << "--lang de: use en or ja";
    // "--lang=" carries a value that is empty, so the message quotes nothing between the blank and
    // the colon. A bare "--lang" at the end has no value at all and gets a different message.
    QTest::newRow("empty after =") << "T --lang="
                                   << "--lang : use en or ja";
    QTest::newRow("no value") << "T --lang"
                              << "--lang needs a value: en or ja";
}

void LanguageTest::refusesAnUnknownOptionValue()
{
    QFETCH(QString, arguments);
    QFETCH(QString, error);
    test::Sandbox sandbox;
    sandbox.WriteSettings("[Options]\nLanguage=en\n");
    // Variable and file both hold a valid "en". The error must come all the same: a mistyped
    // option is refused, not replaced by the next source in the order.
    const LanguageChoice choice = ChooseLanguage(Args(qPrintable(arguments)), Variable("en"), sandbox.SettingsFile());
    QCOMPARE(choice.error, error);
}

void LanguageTest::quotesAHostileValueEscapedAndCut()
{
    // Terminal control sequences: ESC ]0; up to BEL sets a window title and ESC [2J clears the
    // screen. Printed raw, the value would act on the user's terminal instead of being shown.
    const QString hostile = QStringLiteral("\x1b]0;x\a\x1b[2J") + QString(200, QLatin1Char('x'));
    // The doubled backslashes make this plain text: each control byte has to appear as a
    // backslash, an x and two hex digits, while the printable characters stay as they are.
    const QString shown = QStringLiteral("\\x1b]0;x\\x07\\x1b[2Jxxx");
    test::Sandbox sandbox;
    const LanguageChoice option = ChooseLanguage({QStringLiteral("T"), QStringLiteral("--lang"), hostile}, std::nullopt,
                                                 sandbox.SettingsFile());
    const LanguageChoice variable = ChooseLanguage({QStringLiteral("T")}, hostile, sandbox.SettingsFile());
    // Must come before front() below: a failed QCOMPARE leaves the test, so an empty list is not
    // read.
    QCOMPARE(variable.warnings.size(), 1);
    // The same value reaches the user by two paths, as an error from the option and as a warning
    // from the variable, and both must quote it alike.
    for (const QString& message : {option.error, variable.warnings.front()}) {
        QVERIFY2(!message.contains(QLatin1Char('\x1b')), qPrintable(message));
        QVERIFY2(message.contains(shown), qPrintable(message));
        // The total counts the value before escaping: 10 characters of control sequences and 200
        // letters make 210.
        QVERIFY2(message.contains(QStringLiteral("... (cut at 40 of 210 bytes)")), qPrintable(message));
    }
}

void LanguageTest::englishWindow()
{
    // Chosen before the window is made, since nothing below asks an existing window to change its
    // texts.
    UseLanguage(Language::English);
    QCOMPARE(CurrentLanguage(), Language::English);
    test::Sandbox sandbox;
    // Declared before the form, which is given its address, so that it is destroyed after the
    // form.
    FolderAnsweringDialogs dialogs(QString::fromStdString(sandbox.SettingsDir().string()));
    auto form = sandbox.MakeWindow({QStringLiteral("Torvane15")}, &dialogs);
    QCOMPARE(form->size(), QSize(498, 313));
    const std::pair<controls::TLabel*, const char*> labels[] = {
            {form->Label6, "COMM"},        {form->Label30, "Stretch"},     {form->Label33, "Max temp."},
            {form->Label39, "Protection"}, {form->Label41, "Limit (fwd)"}, {form->Label42, "Limit (rev)"},
            {form->Label7, "MOVE"},        {form->Label4, "Offset"},       {form->Label8, "Rotation"}};
    for (const auto& [label, text] : labels)
        QCOMPARE(label->text(), QString::fromUtf8(text));
    // The serial component keeps a language setting of its own, and the window has to pass the
    // choice on to it.
    QCOMPARE(form->CommX1->Language(), torvane::comm::clEnglish);
    // Returns false while no ID is chosen and, as a side effect, writes the prompt into the
    // caption, so this call must come before the caption check.
    QVERIFY(!form->RequireServoId());
    QVERIFY2(form->Caption().endsWith(QStringLiteral("[Choose an ID]")), qPrintable(form->Caption()));

    form->SaveBtnClick(form->SaveBtn);
    // Besides ruling out a second message, this guards the boxes[0] reads that follow.
    QCOMPARE(dialogs.boxes.size(), std::size_t{1});
    QCOMPARE(dialogs.boxes[0].text, QStringLiteral("Cannot save to the chosen place."));
    QCOMPARE(dialogs.boxes[0].caption, QStringLiteral("Error"));

    TTitleForm refusal(form.get());
    QCOMPARE(refusal.windowTitle(), QStringLiteral("Caution: cannot write"));
    QCOMPARE(refusal.Label3->text(), QStringLiteral("- Several devices with the same ID?"));

    tools::WindowTools tools(*form);
    QCOMPARE(tools.ScanButton().toolTip(), QStringLiteral("Scan the line"));
    QCOMPARE(tools.OpenMonitor().windowTitle(), QStringLiteral("Transaction monitor"));
    QCOMPARE(tools.Log().headerData(5, Qt::Horizontal).toString(), QStringLiteral("Outcome"));
}

void LanguageTest::japaneseByDefaultAndOnRequest()
{
    // The first pass chooses nothing and the second asks for Japanese outright; both must give the
    // same window.
    for (const bool chosen : {false, true}) {
        if (chosen)
            UseLanguage(Language::Japanese);
        test::Sandbox sandbox;
        auto form = sandbox.MakeWindow();
        QCOMPARE(form->Label30->text(), QString::fromUtf8("ストレッチ"));
        QCOMPARE(form->Label41->text(), QString::fromUtf8("リミッタ(正転)"));
        // Full-width letters, unlike the ASCII "COMM" of the English window, so this check tells
        // the two languages apart.
        QCOMPARE(form->Label6->text(), QString::fromUtf8("ＣＯＭＭ"));
        QCOMPARE(form->CommX1->Language(), torvane::comm::clJapanese);
        QVERIFY(!form->RequireServoId());
        QVERIFY(form->Caption().endsWith(QString::fromUtf8("[ＩＤを選択してください]")));
        TTitleForm refusal(form.get());
        QCOMPARE(refusal.windowTitle(), QString::fromUtf8("注意：書き込こみ不可"));
    }
}

void LanguageTest::programStopsOnAnUnknownLanguage()
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program start where there is no display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    test::Sandbox sandbox;
    // Points the program's configuration folder into the sandbox, so the settings of whoever runs
    // the test play no part.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(sandbox.path("config").string()));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TORVANE15_PROGRAM),
                  {QStringLiteral("-V"), QStringLiteral("--lang"), QStringLiteral("xx")});
    // Also false when the program could not be started at all.
    QVERIFY(program.waitForFinished(60000));
    // An exit code means something only after a normal exit, so a crash is ruled out first.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 2);
    // Qt may note its own complaints first.
    const QString error = QString::fromUtf8(program.readAllStandardError());
    // Either the message is the whole output or it follows a line break. Both forms require it to
    // start a line and to be the last thing written.
    QVERIFY2(error.endsWith(QStringLiteral("\nTorvane15: --lang xx: use en or ja\n")) ||
                     error == QStringLiteral("Torvane15: --lang xx: use en or ja\n"),
             qPrintable(error));
}

QTEST_MAIN(LanguageTest)
#include "LanguageTest.moc"
