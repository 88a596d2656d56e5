// The tool's one working window: its controls show the DecorationState and
// its handlers call the engine, then refresh the view. Platform services come
// in through interfaces; what happens on close is handed in too.
#pragma once

#include <QLabel>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>

#include "glypher/DecorationState.hpp"
#include "glypher/Random.hpp"
#include "platform/Clipboard.hpp"
#include "platform/KeystrokeSynthesizer.hpp"
#include "platform/ProcessLauncher.hpp"
#include "platform/WindowSystem.hpp"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTimer;

namespace glypher::shell {

class LinkLabel;
class DoubleClickLineEdit;
class NoticeLabel;
class InjectionFlow;

struct MainWindowSettings {
    // The makers' site, handed to the browser by the label.
    QString webSiteAddress = QStringLiteral(GLYPHER_WEBSITE_ADDRESS);
    // The browser program; it gets the address as its one argument.
    QString browserProgram = QStringLiteral(GLYPHER_BROWSER_PROGRAM);
    // How long the window waits, after minimising, for the focus to leave it.
    int focusWaitMilliseconds = 1000;
};

struct MainWindowServices {
    Clipboard& clipboard;
    ProcessLauncher& launcher;
    KeystrokeSynthesizer& keystrokes;
    WindowSystem& windows;
    RandomSource& random;
};

class MainWindow final : public QWidget {
    Q_OBJECT

public:
    MainWindow(MainWindowServices services, MainWindowSettings settings = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    const DecorationState& State() const { return state_; }

    // Runs when the window is closed, whatever asks for it; expected to end the
    // process. Without one, the window just closes.
    void SetUnloadHandler(std::function<void(MainWindow&)> handler) { unloadHandler_ = std::move(handler); }

    // The short message shown inside the window, in the user's language (empty when none).
    QString Notice() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void AddSmileysClicked();
    void ReuseResultClicked();
    void AddWavesClicked();
    void AddDrawingsClicked();
    void InjectResult();
    void ScrambleCaseClicked();
    void LeetSpeakClicked();
    void OpenWebSite();

    // The buttons, which the window reaches only through their signals.
    struct Commands {
        QPushButton* command1 = nullptr;
        QPushButton* command2 = nullptr;
        QPushButton* command3 = nullptr;
        QPushButton* command4 = nullptr;
        QPushButton* command5 = nullptr;
        QPushButton* command6 = nullptr;
        QPushButton* command7 = nullptr;
    };

    void BuildControls();
    Commands CreateControls();
    void HoldBoxesToOneLine();
    void SetTabOrder(const Commands& commands);
    void ConnectCommands(const Commands& commands);
    void ConnectBoxes();
    void DescribeForScreenReaders(QPushButton* command1, QPushButton* command2, QPushButton* command3,
                                  QPushButton* command4, QPushButton* command5, QPushButton* command6,
                                  QPushButton* command7);
    void RefreshView();
    void CopyResultToClipboard();
    void ShowNotice(const QString& text);
    void ShowLessForClosing();
    void RequestTranslation(bool leet);
    void Translate(bool leet);

    MainWindowServices services_;
    MainWindowSettings settings_;
    DecorationState state_;
    std::function<void(MainWindow&)> unloadHandler_;

    DoubleClickLineEdit* text1_ = nullptr;
    DoubleClickLineEdit* text2_ = nullptr;
    QLineEdit* text3_ = nullptr;
    QLineEdit* text4_ = nullptr;
    QLineEdit* text5_ = nullptr;
    QCheckBox* check1_ = nullptr;
    LinkLabel* label1_ = nullptr;
    NoticeLabel* notice_ = nullptr;
    QTimer* noticeTimer_ = nullptr;
    InjectionFlow* injection_ = nullptr;
    bool translating_ = false;
    std::deque<bool> pendingTranslations_; // true: look-alike symbols, false: random case
};

} // namespace glypher::shell
