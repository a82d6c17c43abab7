#include "ui/qt/sysEditor.h"

#include <QApplication>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSessionManager>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "client/client_detection.h"
#include "ui/qt/find_bar.h"
#include "ui/qt/glass_button.h"
#include "ui/qt/history_dialog.h"
#include "ui/qt/kept_window.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/qt_settings.h"
#include "ui/qt/status_line.h"
#include "ui/qt/vista_panel.h"

TSysCfgForm* SysCfgForm = nullptr;

using namespace window_settings;

namespace {

// The window's keys in Qt's codes.
// "+" is Shift and "=" on many keyboards, and Ctrl+plus is taken with or
// without that Shift.
constexpr std::pair<WindowKey, Qt::Key> kQtKeys[] = {
    {WindowKey::Escape, Qt::Key_Escape}, {WindowKey::O, Qt::Key_O},
    {WindowKey::S, Qt::Key_S},           {WindowKey::F, Qt::Key_F},
    {WindowKey::H, Qt::Key_H},           {WindowKey::F3, Qt::Key_F3},
    {WindowKey::Plus, Qt::Key_Plus},     {WindowKey::Plus, Qt::Key_Equal},
    {WindowKey::Minus, Qt::Key_Minus},   {WindowKey::Zero, Qt::Key_0}};

Qt::Key QtKeyOf(WindowKey key) {
    for (const auto& [windowKey, qtKey] : kQtKeys) {
        if (windowKey == key) return qtKey;
    }
    return Qt::Key_unknown;
}

std::optional<WindowKey> WindowKeyOf(int qtKey) {
    for (const auto& [windowKey, code] : kQtKeys) {
        if (code == qtKey) return windowKey;
    }
    return std::nullopt;
}

HeldModifiers HeldModifiersOf(Qt::KeyboardModifiers modifiers) {
    return {modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::ControlModifier),
            modifiers.testFlag(Qt::AltModifier)};
}

}  // namespace

TSysCfgForm::TSysCfgForm() : TSysCfgForm(IsClientRunning) {}

TSysCfgForm::TSysCfgForm(ConfigCommands::ClientProbe isClientRunning, QWidget* parent)
    : QWidget(parent),
      BoxQuestionsView({AskYesNoBox, AskSaveDiscardCancelBox, AskDiscardCancelBox}),
      shell_(*this, std::move(isClientRunning),
             {[this] { close(); }, [this] { OpenFindBar(); }, [this] { FindNext(); },
              [this](int points) { ApplyFontSize(points); }, [this] { OpenHistory(); }},
             ReadKeptWindow().fontPoints) {
    setWindowTitle(ToQString(kCaption));
    setFont(FontOf(kEditorFont));
    BuildBar();
    BuildEditor();
    StatusLine1 = new TStatusLine(this);
    StatusLine1->setFixedHeight(kStatusHeight);

    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addWidget(vpnlTop);
    layout_->addWidget(Memo1);
    layout_->addWidget(StatusLine1);
    ApplyFontSize(shell_.FontPoints());
    ShowStatus();

    PlaceAsKept();
    setAcceptDrops(true);

    SetBlockingStepRunner([this](const std::function<void()>& step) { RunWhileDrawing(step); });

#if QT_CONFIG(sessionmanager)
    // The session manager waits for the answer, so the slot runs at once.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, &TSysCfgForm::CommitData,
            Qt::DirectConnection);
#endif
}

TSysCfgForm::~TSysCfgForm() {
    SetBlockingStepRunner(nullptr);
}

void TSysCfgForm::BuildBar() {
    vpnlTop = new TrkVistaPanel(this);
    vpnlTop->setFixedHeight(kBarHeight);

    bLoad = new TrkGlassButton(ToQString(kLoadCaption), vpnlTop);
    bLoad->setFixedSize(kLoadWidth, kBarHeight);
    bSave = new TrkGlassButton(ToQString(kSaveCaption), vpnlTop);
    bSave->setFixedSize(kSaveWidth, kBarHeight);
    bSave->setEnabled(false);

    auto* buttons = new QHBoxLayout(vpnlTop);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    buttons->addWidget(bLoad);
    buttons->addWidget(bSave);
    buttons->addStretch();

    connect(bLoad, &TrkGlassButton::clicked, this, Guarded([this] { bLoadClick(bLoad); }));
    connect(bSave, &TrkGlassButton::clicked, this, Guarded([this] { bSaveClick(bSave); }));
    BuildKeys();
}

// The buttons take no focus, so the keys are the keyboard's way to them.
// Those that want given modifiers are shortcuts, which Qt matches on every
// keyboard layout (by the Latin letter of a Cyrillic key, say) and in the
// find box too; Escape, with any modifiers, comes through FormKeyDown.
void TSysCfgForm::BuildKeys() {
    bLoad->setToolTip(ToQString(kLoadTip));
    bSave->setToolTip(ToQString(kSaveTip));
    for (const KeyBinding& binding : kKeyBindings) {
        // The font's keys come through FormKeyDown too: a shortcut would
        // want Shift held or not, as the keyboard has "+".
        if (binding.modifiers == WantedModifiers::Any ||
            binding.modifiers == WantedModifiers::CtrlAnyShift)
            continue;
        const QKeySequence keys(binding.modifiers == WantedModifiers::CtrlAlone
                                    ? QKeyCombination(Qt::CTRL, QtKeyOf(binding.key))
                                    : QKeyCombination(QtKeyOf(binding.key)));
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this,
                Guarded([this, command = binding.command] { shell_.RunKeyCommand(command); }));
    }
}

// Made when the first Ctrl+F or F3 needs it: the icon of its line's clear
// button is looked up in the desktop's icon theme, which costs more than the
// rest of the window's start, and the window shows no find box at first.
void TSysCfgForm::BuildFindBar() {
    FindBar1 = new TFindBar(this);
    layout_->insertWidget(layout_->indexOf(StatusLine1), FindBar1);
    connect(FindBar1, &TFindBar::FindNextRequested, this, Guarded([this] { FindNext(); }));
    connect(FindBar1, &TFindBar::Closed, this, [this] { Memo1->setFocus(); });
}

void TSysCfgForm::OpenFindBar() {
    if (FindBar1 == nullptr) BuildFindBar();
    FindBar1->Open(QString::fromStdU16String(shell_.LastFound()));
}

void TSysCfgForm::FindNext() {
    const QString needle = FindBar1 != nullptr ? FindBar1->Needle() : QString();
    if (needle.isEmpty()) return OpenFindBar();
    // Positions in the document are those of its raw text, block breaks
    // counted as one unit each.
    const QString text = Memo1->document()->toRawText();
    QTextCursor cursor = Memo1->textCursor();
    const std::optional<TextMatch> found =
        shell_.FindNext(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                            static_cast<std::size_t>(text.size())),
                        needle.toStdU16String(), static_cast<std::size_t>(cursor.selectionEnd()));
    if (!found) return;
    cursor.setPosition(static_cast<int>(found->start));
    cursor.setPosition(static_cast<int>(found->start + found->length), QTextCursor::KeepAnchor);
    Memo1->setTextCursor(cursor);
    Memo1->ensureCursorVisible();
}

void TSysCfgForm::BuildEditor() {
    Memo1 = new QPlainTextEdit(this);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves the focus, and with no other stop in the window it stays.
    Memo1->setTabChangesFocus(true);
    Memo1->installEventFilter(this);
    // Files dropped on the editor are loaded, never pasted as their names.
    Memo1->viewport()->installEventFilter(this);
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TSysCfgForm::ShadeHeaderLines);
    connect(Memo1, &QPlainTextEdit::textChanged, this, Guarded([this] {
                shell_.NoteTextChanged();
                ShowStatus();
            }));
    connect(Memo1, &QPlainTextEdit::cursorPositionChanged, this, &TSysCfgForm::NoteCursor);
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo1, &QPlainTextEdit::customContextMenuRequested, this,
            [this](const QPoint& place) { RunGuarded([&] { ShowEditorMenu(place); }); });
    ShadeHeaderLines();
    setFocusProxy(Memo1);
    Memo1->setFocus();
}

// The editor's own menu (undo, cut, copy, paste...) with History after it.
void TSysCfgForm::ShowEditorMenu(const QPoint& place) {
    std::unique_ptr<QMenu> menu(Memo1->createStandardContextMenu());
    menu->addSeparator();
    QAction* history = menu->addAction(ToQString(kHistoryMenuItem));
    history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    history->setEnabled(shell_.Commands().CanSave());
    if (menu->exec(Memo1->viewport()->mapToGlobal(place)) == history)
        shell_.RunKeyCommand(KeyCommand::History);
}

void TSysCfgForm::OpenHistory() {
    HistoryBrowser browser(shell_.Commands());
    THistoryDialog dialog(browser, this);
    HistoryDialog1 = &dialog;
    struct Gone {
        THistoryDialog*& dialog;
        ~Gone() { dialog = nullptr; }
    } gone{HistoryDialog1};
    dialog.exec();
}

// Made when the first Load needs it: a file dialog costs as much to build as
// the rest of the window, and starts threads of its own.
void TSysCfgForm::BuildOpenDialog() {
    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    // A name that does not exist yet, even in a folder that does not exist,
    // can be confirmed; the reader then says what is missing.
    OpenDialog1->setFileMode(QFileDialog::AnyFile);
}

// The first three lines as EditorLines counts them, each shaded across the
// editor's whole width, wherever the user moves them. Only they are read,
// however long the text.
void TSysCfgForm::ShadeHeaderLines() {
    const QTextDocument* document = Memo1->document();
    // The document ends in a paragraph separator of its own that is no text.
    const int end = document->characterCount() - 1;
    QList<QTextEdit::ExtraSelection> shades;
    int lineStart = 0;
    for (std::size_t line = 0; line < kHeaderLineCount && lineStart <= end; ++line) {
        QTextEdit::ExtraSelection shade;
        shade.format.setBackground(ToQColor(kHeaderShade));
        shade.format.setProperty(QTextFormat::FullWidthSelection, true);
        shade.cursor = QTextCursor(Memo1->document());
        shade.cursor.setPosition(lineStart);
        shades.append(shade);
        while (lineStart < end && document->characterAt(lineStart) != QChar::ParagraphSeparator &&
               document->characterAt(lineStart) != QChar::LineSeparator)
            ++lineStart;
        ++lineStart;
    }
    Memo1->setExtraSelections(shades);
}

void TSysCfgForm::ShowStatus() {
    StatusLine1->Show(shell_.Status());
}

// The place in the editor's lines (EditorLines): a line separator within a
// block breaks a line too.
void TSysCfgForm::NoteCursor() {
    const QTextCursor cursor = Memo1->textCursor();
    const QTextBlock block = cursor.block();
    const QString before = block.text().left(cursor.positionInBlock());
    std::size_t line = static_cast<std::size_t>(block.firstLineNumber());
    std::size_t column = static_cast<std::size_t>(before.size());
    if (const qsizetype separator = before.lastIndexOf(QChar::LineSeparator); separator >= 0) {
        line += static_cast<std::size_t>(before.count(QChar::LineSeparator));
        column = static_cast<std::size_t>(before.size() - separator - 1);
    }
    shell_.NoteCursor({line, column});
    ShowStatus();
}

void TSysCfgForm::ApplyFontSize(int points) {
    QFont font = Memo1->font();
    font.setPointSize(points);
    Memo1->setFont(font);
}

// The size and place of the last run, where one was kept: restoreGeometry
// brings the window back onto a screen that is there.
void TSysCfgForm::PlaceAsKept() {
    resize(kClientWidth, kClientHeight);
    const QByteArray kept = ReadKeptWindow().geometry;
    placed_ = !kept.isEmpty() && restoreGeometry(kept);
    if (!placed_) PlaceOnPrimaryScreen();
}

void TSysCfgForm::KeepPlace() {
    WriteKeptWindow({saveGeometry(), shell_.FontPoints()});
}

void TSysCfgForm::PlaceOnPrimaryScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void TSysCfgForm::showEvent(QShowEvent* event) {
    // The frame's size is known once the window exists; centre it then.
    if (!placed_) {
        placed_ = true;
        PlaceOnPrimaryScreen();
    }
    QWidget::showEvent(event);
}

bool TSysCfgForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Memo1->viewport())
        return TakeDrag(event) || QWidget::eventFilter(watched, event);
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    // The window sees every key before the editor does.
    const auto* key = static_cast<QKeyEvent*>(event);
    FormKeyDown(watched, key->key(), key->modifiers());
    // The font's keys are the window's alone: the editor would type "=".
    if (const std::optional<WindowKey> windowKey = WindowKeyOf(key->key());
        windowKey &&
        (*windowKey == WindowKey::Plus || *windowKey == WindowKey::Minus ||
         *windowKey == WindowKey::Zero) &&
        KeyCommandOf(*windowKey, HeldModifiersOf(key->modifiers())))
        return true;
    // Tab is never text: it moves the focus, and where no other control takes
    // it, the focus stays in the editor.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
        focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
        return true;
    }
    return false;
}

void TSysCfgForm::FormKeyDown(QObject*, int Key, Qt::KeyboardModifiers Shift) {
    const std::optional<WindowKey> key = WindowKeyOf(Key);
    if (!key) return;
    if (const std::optional<KeyCommand> command = KeyCommandOf(*key, HeldModifiersOf(Shift)))
        RunGuarded([&] { shell_.RunKeyCommand(*command); });
}

void TSysCfgForm::dragEnterEvent(QDragEnterEvent* event) {
    TakeDrag(event);
}

void TSysCfgForm::dragMoveEvent(QDragMoveEvent* event) {
    TakeDrag(event);
}

void TSysCfgForm::dropEvent(QDropEvent* event) {
    TakeDrag(event);
}

// Takes a drag that brings files on this computer, and opens them once
// dropped; any other drag is left to the editor, as text. True when taken.
bool TSysCfgForm::TakeDrag(QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
    auto* drag = static_cast<QDropEvent*>(event);
    const QList<QUrl> urls = drag->mimeData()->urls();
    if (urls.isEmpty() ||
        !std::all_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); }))
        return false;
    drag->acceptProposedAction();
    if (type == QEvent::Drop) {
        QStringList names;
        // The name's own bytes, which may not be UTF-8: toLocalFile() would
        // make U+FFFD of those, and name another file.
        for (const QUrl& url : urls) {
            const QByteArray bytes =
                QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
            names.append(QString::fromStdU16String(FromUtf8(bytes.toStdString())));
        }
        // The program that the drag came from waits until the drop returns;
        // the load and its questions come after.
        QMetaObject::invokeMethod(
            this, [this, names] { OpenFiles(names); }, Qt::QueuedConnection);
    }
    return true;
}

void TSysCfgForm::OpenFiles(const QStringList& names) {
    std::vector<std::u16string> paths;
    for (const QString& name : names) paths.push_back(FullPathOf(name.toStdU16String()));
    RunGuarded([&] { shell_.Commands().OpenFiles(paths); });
}

// The player may have marked the file read-only, or taken the mark off,
// while away.
void TSysCfgForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        RunGuarded([this] {
            shell_.NoteFileChanged();
            ShowStatus();
        });
    QWidget::changeEvent(event);
}

// Escape, the close button and every other way of closing come here. While
// a save waits for the administrator's password, the window stays.
void TSysCfgForm::closeEvent(QCloseEvent* event) {
    if (!waiting_ && shell_.MayClose()) {
        KeepPlace();
        event->accept();
    } else {
        event->ignore();
    }
}

void TSysCfgForm::CommitData(QSessionManager& manager) {
    // A save that waits for the administrator's password would be cut off.
    if (waiting_ || !shell_.MayEndSession([&] { return manager.allowsInteraction(); }))
        manager.cancel();
}

namespace {

// Keeps input from the program's windows while it lives: what the user
// types or clicks meanwhile is dropped, never run later.
class InputHold : public QObject {
  public:
    InputHold() { qApp->installEventFilter(this); }
    ~InputHold() override { qApp->removeEventFilter(this); }
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

  protected:
    bool eventFilter(QObject*, QEvent* event) override { return event->isInputEvent(); }
};

}  // namespace

// A step that waits on the user elsewhere (the administrator's password in
// the authentication agent) runs off the window's thread: the window goes on
// drawing meanwhile and takes no input, so that no second command starts.
void TSysCfgForm::RunWhileDrawing(const std::function<void()>& step) {
    QEventLoop loop;
    const InputHold hold;
    waiting_ = true;
    shell_.NoteWaitingForPassword(true);
    ShowStatus();
    std::thread worker([&] {
        step();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    waiting_ = false;
    shell_.NoteWaitingForPassword(false);
    ShowStatus();
}

void TSysCfgForm::bLoadClick(QObject*) {
    shell_.Commands().Load();
}

void TSysCfgForm::bSaveClick(QObject*) {
    shell_.Commands().Save();
}

// The document's text in one piece: its blocks end in U+2029. A line
// separator (U+2028, which Shift+Enter types and a paste may bring) shows as
// a line break, so it is one.
ConfigLines TSysCfgForm::EditorLines() const {
    const QString text = Memo1->document()->toRawText();
    const std::u16string_view units(reinterpret_cast<const char16_t*>(text.utf16()),
                                    static_cast<std::size_t>(text.size()));
    const auto isBreak = [](char16_t unit) {
        return unit == QChar::ParagraphSeparator || unit == QChar::LineSeparator;
    };
    ConfigLines lines;
    lines.reserve(static_cast<std::size_t>(std::count_if(units.begin(), units.end(), isBreak)) + 1);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= units.size(); ++i) {
        if (i == units.size() || isBreak(units[i])) {
            lines.emplace_back(units.substr(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

// The lines joined in one string built once, with no copy of each line on
// the way.
void TSysCfgForm::SetEditorLines(const ConfigLines& lines) {
    qsizetype size = 0;
    for (const std::u16string& line : lines) size += static_cast<qsizetype>(line.size()) + 1;
    QString text;
    text.reserve(size);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += u'\n';
        text.append(reinterpret_cast<const QChar*>(lines[i].data()),
                    static_cast<qsizetype>(lines[i].size()));
    }
    Memo1->setPlainText(text);
}

void TSysCfgForm::EnableSave() {
    bSave->setEnabled(true);
}

void TSysCfgForm::FileStateChanged() {
    shell_.NoteFileChanged();
    ShowStatus();
}

std::optional<std::u16string> TSysCfgForm::RunOpenDialog(std::u16string_view name) {
    if (OpenDialog1 == nullptr) BuildOpenDialog();
    OpenDialog1->selectFile(QString::fromStdU16String(std::u16string(name)));
    if (OpenDialog1->exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = OpenDialog1->selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    // The dialog shows bytes of a name that are not UTF-8 as U+FFFD, and
    // hands that back: the name on disk is found again.
    const std::optional<std::u16string> onDisk = FindNameOnDisk(chosen.first().toStdU16String());
    if (!onDisk) ShowNotice(kAmbiguousNameNotice);
    return onDisk;
}
