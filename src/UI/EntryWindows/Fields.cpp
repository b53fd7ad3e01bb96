#include "Norvane/UI/EntryWindows/Fields.hpp"

#include "Norvane/UI/Window/ControlTable.hpp"
#include "Utility/StringIds.hpp"

#include <QApplication>
#include <QRegularExpression>
#include <QStyle>
#include <QTabWidget>

namespace UI {

QString WithKey(unsigned int textId, char key)
{
    const QString text = TableText(textId);
    if (text.contains(QLatin1Char('&'))) return text;
    return text + QStringLiteral("(&%1)").arg(QLatin1Char(key));
}

QString WithoutKey(const QString& text)
{
    QString plain = text;
    // "(&K)" goes whole; a key inside a word loses only its mark.
    static const QRegularExpression addedKey(QStringLiteral("\\(&[^)]\\)"));
    plain.remove(addedKey);
    plain.remove(QLatin1Char('&'));
    return plain.trimmed();
}

QLabel* FieldLabel(QWidget* parent, int id, unsigned int textId, char key, QWidget* field)
{
    auto* label = Named(new QLabel(WithKey(textId, key), parent), id);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(field);
    // Named also where the toolkit does not look for a buddy (a list, a spin box).
    if (field->accessibleName().isEmpty()) field->setAccessibleName(WithoutKey(label->text()));
    return label;
}

FieldNote::FieldNote(QWidget* field, int id, QWidget* parent) : QLabel(parent), field_(field)
{
    Named(this, id);
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    // The colour the style uses for what needs attention; the words carry it too.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x20));
    setPalette(palette);
    hide();
}

void FieldNote::Say(const QString& fault)
{
    if (fault == fault_) return;
    fault_ = fault;
    setText(fault);
    setVisible(!fault.isEmpty());
    field_->setAccessibleDescription(fault);
}

void MarkTab(QTabWidget& tabs, int index, unsigned int textId, bool faulty)
{
    const QString name = TableText(textId);
    tabs.setTabText(index, faulty ? TableText(StringId::TabWithFault).arg(name) : name);
    tabs.setTabIcon(index, faulty ? tabs.style()->standardIcon(QStyle::SP_MessageBoxWarning) : QIcon());
}

}  // namespace UI
