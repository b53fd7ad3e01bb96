#pragma once
// What every field of the entry windows has: a label that names it (for the eye, for a
// screen reader and for the keyboard: its access key moves to the field) and a note
// beside it that names what is wrong with its value.

#include <QLabel>
#include <QString>

class QTabWidget;

namespace UI {

/// String `textId` with the access key `key`: the text's own key where it has one
/// ("...(&S)"), else "(&K)" added the way Japanese texts show their keys.
QString WithKey(unsigned int textId, char key);

/// The text of a label or button as a screen reader says it: without its key.
QString WithoutKey(const QString& text);

/// A label named `id` that shows string `textId` with access key `key` and names
/// `field`: the field's buddy, so that a screen reader calls the field by it and the
/// key moves the focus there.
QLabel* FieldLabel(QWidget* parent, int id, unsigned int textId, char key, QWidget* field);

/// A line under a field that names what is wrong with its value; hidden while nothing
/// is. The field carries the same words as its accessible description, so a screen
/// reader says them with the field.
class FieldNote : public QLabel {
public:
    FieldNote(QWidget* field, int id, QWidget* parent = nullptr);
    /// Names `fault`; an empty text hides the note.
    void Say(const QString& fault);
    void Clear() { Say(QString()); }
    bool Faulty() const { return !fault_.isEmpty(); }
    const QString& Fault() const { return fault_; }

private:
    QWidget* field_;
    QString fault_;
};

/// Marks tab `index` of `tabs` (its text `textId`) as holding a fault, or not: a warning
/// sign and words beside its name, for the eye and for a screen reader alike.
void MarkTab(QTabWidget& tabs, int index, unsigned int textId, bool faulty);

}  // namespace UI
