#pragma once
// The answer editor's rich edit control: a QTextEdit that loads and saves its
// content as RTF and formats its selection the way the formatting bar asks.
#include <QColor>
#include <QTextEdit>

#include <functional>
#include <optional>

namespace sabeli::ui {

enum class CharEffect { Bold, Italic, Underline };

class RichTextEdit : public QTextEdit {
    Q_OBJECT
public:
    // Asks the seller for a colour, starting from `initial`; nothing on Cancel.
    using ColourChooser = std::function<std::optional<QColor>(QWidget *parent, const QColor &initial)>;

    explicit RichTextEdit(QWidget *parent = nullptr);

    // Empties the control and puts the RTF's content in its place (one step
    // of undo). Returns what the reader found wrong with the RTF.
    QStringList loadRtfText(const QString &rtf);
    QString saveRtfText() const;
    // The whole text, paragraphs separated by CR LF.
    QString readPlainText() const;

    // Typeface of the selection; names longer than 31 characters are cut.
    void applyFontFace(const QString &face);
    void applyFontSize(int points);
    // Flips the effect when the selection is uniform in it; switches it on
    // when the selection is mixed.
    void toggleCharEffect(CharEffect effect);
    // Asks for a colour (starting from black) and gives it to the selection;
    // on Cancel the selection's current colour becomes its explicit colour.
    void pickTextColor();

    // The colour dialog by default; tests put their own answer here.
    void setColourChooser(ColourChooser chooser) { m_chooseColour = std::move(chooser); }

private:
    bool selectionHas(CharEffect effect) const;

    ColourChooser m_chooseColour;
};

// The longest typeface name a character format holds.
inline constexpr int kMaxFaceLength = 31;

} // namespace sabeli::ui
