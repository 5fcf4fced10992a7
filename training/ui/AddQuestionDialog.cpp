/*
 * Adds a question-and-answer record or edits one, with the answer written as rich text in a
 * `RichTextEdit`. The caller fills `Fields` and then calls `exec()`, which runs `initialise()` to
 * fill the topic, face and size lists and load the answer before the window opens. The line edits
 * and a hidden plain-text box mirror `Fields` through `controlsToFields()` and
 * `fieldsToControls()`. `save()` reads the editor's plain text and RTF and hands them to
 * `QuestionStore`, then copies the stored values back into `Fields`. In batch mode the
 * save-and-close button only puts the edited answer back into `Fields` and writes nothing.
 */
#include "training/ui/AddQuestionDialog.h"

#include "kb/StoredText.h"
#include "rtf/RtfCodec.h"
#include "training/ui/EmoteSelectDialog.h"
#include "widgets/RichTextEdit.h"
#include "widgets/DialogBuilder.h"

#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

namespace sabeli::ui {
namespace {

// Point size given to the answer text when no stored RTF was loaded; it is also preselected in the
// size list.
constexpr int kDefaultSize = 10;

// The default emoticon chooser: it runs the picker modally and gives back an empty string when the
// picker is cancelled, which `onEmoticon()` treats as no choice.
QString emoticonFromPicker(QWidget *parent) {
    EmoteSelectDialog picker(parent);
    return picker.exec() == QDialog::Accepted ? picker.chosenCode() : QString();
}

// The pictures of "C" and "E": a letter over the current colour, and a face.
QIcon colourIcon() {
    // Draws a 16x16 icon on a transparent background: a red bar along the bottom rows (y 12 to 14)
    // and a bold 12-pixel letter centred above it.
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(1, 12, 14, 3, QColor(0xE0, 0x20, 0x20));
    QFont f = painter.font();
    f.setPixelSize(12);
    f.setBold(true);
    painter.setFont(f);
    painter.drawText(QRect(0, 0, 16, 12), Qt::AlignCenter, QStringLiteral("A"));
    return QIcon(p);
}

// Draws a 16x16 face: a yellow circle with a brown outline, two 2-pixel black eyes, and an open
// arc for the mouth spanning 200° to 340° (Qt counts angles in sixteenths of a degree, hence the
// factor of 16).
QIcon emoticonIcon() {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0xFF, 0xCC, 0x33));
    painter.setPen(QColor(0xB0, 0x80, 0x10));
    painter.drawEllipse(1, 1, 14, 14);
    painter.setBrush(Qt::black);
    painter.drawEllipse(5, 5, 2, 2);
    painter.drawEllipse(9, 5, 2, 2);
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(4, 6, 8, 6, 200 * 16, 140 * 16);
    return QIcon(p);
}

} // namespace

// Lays out every control at fixed dialog-unit positions. Nothing is loaded here; the lists and
// texts are filled in `initialise()`.
AddQuestionDialog::AddQuestionDialog(KnowledgeBase &kb, RecordIndexer &index, MessageSink &messages, QWidget *parent)
    : QDialog(parent), m_kb(kb), m_store(kb, index, messages), m_messages(messages),
      m_chooseEmoticon(emoticonFromPicker) {
    setProperty("dialogId", kDialogId);
    setWindowTitle(QStringLiteral("添加问答"));
    setFont(dialogFont());
    DialogBuilder b(this);
    setFixedSize(b.units().size(322, 201));

    b.caption(QStringLiteral("主题："), 7, 10, CaptionPlace::Raised);
    m_topics = b.control<QComboBox>(kTopicListId, {43, 9, 272, 14});
    b.caption(QStringLiteral("问题："), 7, 29, CaptionPlace::Raised);
    m_question = b.control<QLineEdit>(kQuestionId, {43, 27, 272, 14});
    b.caption(QStringLiteral("关键词："), 7, 49, CaptionPlace::Raised);
    m_keywords = b.control<QLineEdit>(kKeywordsId, {43, 46, 272, 14});
    // The dialog filters this box's events so that `eventFilter` can clear the keyword placeholder
    // when the box gets focus.
    m_keywords->installEventFilter(this);
    b.caption(QStringLiteral("答案："), 7, 67, CaptionPlace::Raised);

    // Called before the answer editor is created, so the lambdas it connects use `m_editor` only
    // later, when they run.
    buildFormattingBar(b);

    m_editor = b.control<RichTextEdit>(kAnswerEditorId, {43, 78, 272, 87});
    b.caption(QStringLiteral("Ctrl + C 复制, Ctrl + V 粘贴, Ctrl + A 全选"), 44, 167, CaptionPlace::Raised);

    m_saveAndAdd = b.button(kSaveAndAddId, QStringLiteral("保存并添加"), {47, 180, 50, 14}, this,
                            &AddQuestionDialog::onSaveAndAdd);
    b.button(kSaveAndCloseId, QStringLiteral("保存并关闭"), {106, 180, 50, 14}, this, &AddQuestionDialog::onSaveAndClose,
             ButtonKey::Default);
    m_delete = b.button(kDeleteId, QStringLiteral("删除"), {165, 180, 50, 14}, this, &AddQuestionDialog::onDelete);
    b.button(kExitId, QStringLiteral("退出"), {224, 180, 50, 14}, this, &QDialog::reject);

    // A hidden 21x12 box that holds the plain answer for `controlsToFields()` and
    // `fieldsToControls()`; the answer the seller sees and edits is in `m_editor`.
    m_plainAnswer = b.control<QPlainTextEdit>(kPlainAnswerId, {294, 182, 21, 12});
    m_plainAnswer->hide();
}

void AddQuestionDialog::buildFormattingBar(DialogBuilder &b) {
    m_faces = b.control<QComboBox>(kFaceListId, {43, 62, 133, 14});
    m_sizes = b.control<QComboBox>(kSizeListId, {178, 62, 27, 14});

    struct Button {
        int id;
        const char *text;
        int x;
        void (AddQuestionDialog::*handler)();
    };
    const Button buttons[] = {
        {kColourId, "C", 209, nullptr}, {kBoldId, "B", 230, nullptr},      {kUnderlineId, "U", 251, nullptr},
        {kItalicId, "I", 272, nullptr}, {kEmoticonId, "E", 293, &AddQuestionDialog::onEmoticon},
    };
    // Each button is created flat and without focus, so a click leaves the focus and selection in
    // the answer editor, where the formatting is applied.
    for (const Button &kind : buttons) {
        QPushButton *button = b.button(kind.id, QString::fromLatin1(kind.text), {kind.x, 62, 20, 14});
        button->setFlat(true);
        button->setFocusPolicy(Qt::NoFocus);
        // Only the colour and emoticon buttons swap their letter for a drawn icon; the letter
        // stays behind as the tooltip.
        if (kind.id == kColourId || kind.id == kEmoticonId) {
            button->setText(QString());
            button->setToolTip(QString::fromLatin1(kind.text));
            button->setIcon(kind.id == kColourId ? colourIcon() : emoticonIcon());
        }
        // The lambda captures the id by value and picks the editor action with a switch.
        connect(button, &QPushButton::clicked, this, [this, id = kind.id] {
            switch (id) {
            case kColourId:
                m_editor->pickTextColor();
                break;
            case kBoldId:
                m_editor->toggleCharEffect(CharEffect::Bold);
                break;
            case kUnderlineId:
                m_editor->toggleCharEffect(CharEffect::Underline);
                break;
            case kItalicId:
                m_editor->toggleCharEffect(CharEffect::Italic);
                break;
            case kEmoticonId:
                onEmoticon();
                break;
            }
        });
    }
    QFont bold = font();
    bold.setBold(true);
    findControl(this, kBoldId)->setFont(bold);
    QFont underline = font();
    underline.setUnderline(true);
    findControl(this, kUnderlineId)->setFont(underline);
    QFont italic = font();
    italic.setItalic(true);
    findControl(this, kItalicId)->setFont(italic);

    connect(m_faces, &QComboBox::textActivated, this, [this](const QString &face) { m_editor->applyFontFace(face); });
    // Size entries that do not parse as whole numbers are ignored.
    connect(m_sizes, &QComboBox::textActivated, this, [this](const QString &size) {
        bool ok = false;
        const int points = size.toInt(&ok);
        if (ok)
            m_editor->applyFontSize(points);
    });
}

// Rebuilds the topic list from the knowledge base and preselects the entry whose id equals
// `parentId`. For example, with `parentId` "7" and choices with ids 3 and 7, entry 1 is chosen. A
// `parentId` that is not a number and not empty leaves no entry selected.
void AddQuestionDialog::fillTopics() {
    m_topics->clear();
    m_topicChoices = topicChoices(m_kb);
    bool isNumber = false;
    const int parent = m_fields.parentId.toInt(&isNumber);
    int selected = -1;
    for (qsizetype i = 0; i < m_topicChoices.size(); ++i) {
        m_topics->addItem(m_topicChoices[i].text, m_topicChoices[i].id);
        if (isNumber && m_topicChoices[i].id == parent)
            selected = int(i);
    }
    // No parent: the first topic. A parent without an entry (the
    // self-learned topic): none, so that a save asks for one.
    if (m_fields.parentId.isEmpty() && !m_topicChoices.isEmpty())
        selected = 0;
    m_topics->setCurrentIndex(selected);
}

// Must run before the dialog is shown, because it reads `m_fields` as the caller left them;
// `exec()` calls it first.
void AddQuestionDialog::initialise() {
    fillTopics();
    // Delete is offered only for an existing record, one that has a record id.
    m_delete->setEnabled(!m_fields.recordId.isEmpty());
    if (m_fields.keywords.isEmpty())
        m_fields.keywords = QString::fromUtf16(kKeywordPlaceholder);

    m_editor->clear();
    const QString rtf = fromStoredRtf(m_fields.storedRtf);
    // Loads the stored answer as RTF only when the converted text contains the RTF start marker;
    // otherwise the plain answer below is used.
    if (rtf.contains(kRtfStart, Qt::CaseInsensitive))
        m_editor->loadRtfText(rtf);
    if (m_editor->readPlainText().isEmpty()) {
        m_fields.answer = m_fields.answer.trimmed();
        m_editor->setPlainText(m_fields.answer);
        // Selecting everything first gives the default face and size to the whole plain answer,
        // not just to where the cursor is.
        m_editor->selectAll();
        m_editor->applyFontFace(kDefaultFace.toString());
        m_editor->applyFontSize(kDefaultSize);
        QTextCursor start = m_editor->textCursor();
        start.movePosition(QTextCursor::Start);
        m_editor->setTextCursor(start);
        // What the seller types next, into an empty answer too, is in the
        // default face and size, not in the window's own font.
        m_editor->applyFontFace(kDefaultFace.toString());
        m_editor->applyFontSize(kDefaultSize);
    }

    // Every typeface drawn in its own face; the editors' default is there
    // even where the system has no font of that name.
    QStringList faces = QFontDatabase::families();
    if (!faces.contains(kDefaultFace.toString()))
        faces << kDefaultFace.toString();
    // Sorting also puts an appended default face in its alphabetical place instead of at the end.
    std::sort(faces.begin(), faces.end());
    m_faces->clear();
    for (const QString &face : faces) {
        m_faces->addItem(face);
        QFont f(face);
        // `Qt::FontRole` makes each entry draw in its own typeface.
        m_faces->setItemData(m_faces->count() - 1, f, Qt::FontRole);
    }
    m_faces->setCurrentText(kDefaultFace.toString());

    // A sorted list sorts its texts: 10, 12, 14, 18, 24, 36, 8.
    QStringList sizes = {QStringLiteral("8"), QStringLiteral("10"), QStringLiteral("12"), QStringLiteral("14"),
                         QStringLiteral("18"), QStringLiteral("24"), QStringLiteral("36")};
    std::sort(sizes.begin(), sizes.end());
    m_sizes->clear();
    m_sizes->addItems(sizes);
    // With the sizes sorted as text, "10" is at index 0, so setting it by text rather than by
    // index is what selects the default.
    m_sizes->setCurrentText(QString::number(kDefaultSize));

    // In batch mode only the answer and its formatting stay editable.
    if (m_fields.batchMode)
        for (QWidget *w : {static_cast<QWidget *>(m_topics), static_cast<QWidget *>(m_question),
                           static_cast<QWidget *>(m_keywords), static_cast<QWidget *>(m_saveAndAdd),
                           static_cast<QWidget *>(m_delete)})
            w->setEnabled(false);
    fieldsToControls();
}

int AddQuestionDialog::exec() {
    initialise();
    return QDialog::exec();
}

// Copies the question, the keywords and the hidden plain answer back into `m_fields`; the rich
// answer in the editor is not read here.
void AddQuestionDialog::controlsToFields() {
    m_fields.question = m_question->text();
    m_fields.keywords = m_keywords->text();
    m_fields.answer = m_plainAnswer->toPlainText();
}

void AddQuestionDialog::fieldsToControls() {
    m_question->setText(m_fields.question);
    m_keywords->setText(m_fields.keywords);
    m_plainAnswer->setPlainText(m_fields.answer);
}

// Returns false and keeps the dialog open when the store refuses the record. If no topic entry is
// selected, `input.topic` keeps its default value.
bool AddQuestionDialog::save() {
    controlsToFields();
    QuestionInput input;
    input.recordId = m_fields.recordId;
    input.question = m_fields.question;
    input.keywords = m_fields.keywords;
    // The answer comes from the editor, not from the hidden plain box that `controlsToFields()`
    // just read.
    input.answer = m_editor->readPlainText();
    input.rtf = m_editor->saveRtfText();
    const int index = m_topics->currentIndex();
    if (index >= 0 && index < m_topicChoices.size())
        input.topic = m_topicChoices[index];
    const std::optional<SavedQuestion> saved = m_store.save(input);
    if (!saved)
        return false;
    // After a successful write, `m_fields` holds what was stored, including the parent topic that
    // the next `fillTopics()` will preselect.
    m_fields.question = input.question.trimmed();
    // The stored answer is given back without its last character.
    m_fields.answer = saved->answer.chopped(1);
    m_fields.storedRtf = saved->storedRtf;
    m_fields.parentId = QString::number(saved->parent);
    return true;
}

// Outside batch mode it saves and closes only on success. In batch mode it checks the answer and
// stores it in `m_fields` for the caller, without writing anything.
void AddQuestionDialog::onSaveAndClose() {
    if (!m_fields.batchMode) {
        if (save())
            accept();
        return;
    }
    controlsToFields();
    const QString answer = replaceApostrophes(m_editor->readPlainText());
    const QString storedRtf = toStoredRtf(m_editor->saveRtfText());
    // A blank answer is refused with a message and the dialog stays open.
    if (answer.trimmed().isEmpty()) {
        m_messages.message(QString::fromUtf16(kIncompleteAnswer));
        return;
    }
    m_fields.answer = answer;
    m_fields.storedRtf = storedRtf;
    fieldsToControls();
    accept();
}

// After a successful save the form is cleared for a new record: clearing `recordId` makes the next
// save add a new record instead of changing the one just saved.
void AddQuestionDialog::onSaveAndAdd() {
    if (!save())
        return;
    m_fields.question.clear();
    m_fields.answer.clear();
    m_fields.recordId.clear();
    m_fields.keywords.clear();
    // The edit command "clear" removes the selection only: the answer stays
    // as the start of the next record.
    m_editor->textCursor().removeSelectedText();
    fieldsToControls();
}

// The dialog closes with `reject()` only when the store reports the record deleted.
void AddQuestionDialog::onDelete() {
    if (m_store.deleteRecord(m_fields.recordId))
        reject();
}

// After inserting the chosen code, focus goes back to the editor so that typing continues in the
// answer.
void AddQuestionDialog::onEmoticon() {
    const QString code = m_chooseEmoticon(this);
    if (code.isEmpty())
        return;
    m_editor->insertPlainText(code);
    m_editor->setFocus();
}

// When the keyword box gets focus and still holds the placeholder, it is emptied. The event is
// always passed on, so the box still gets its focus.
bool AddQuestionDialog::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_keywords && event->type() == QEvent::FocusIn) {
        controlsToFields();
        if (m_fields.keywords == QString::fromUtf16(kKeywordPlaceholder)) {
            m_fields.keywords.clear();
            fieldsToControls();
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace sabeli::ui
