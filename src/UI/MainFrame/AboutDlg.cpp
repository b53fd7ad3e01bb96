#include "Norvane/UI/MainFrame/AboutDlg.hpp"

#include "Settings/Config.hpp"
#include "Utility/Limits.hpp"
#include "Utility/Version.hpp"
#include "Norvane/UI/Window/ControlTable.hpp"
#include "Norvane/UI/Window/Icons.hpp"
#include "Utility/Catalogue.hpp"
#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace UI {

namespace {
constexpr unsigned int aboutCaption = 184;
constexpr unsigned int listenPortText = 2060;
constexpr unsigned int listenPortTakenText = 2061;

QString text(unsigned int id) { return QString::fromStdWString(LoadString(id)); }

// A line of the string table with its "%s" filled in.
QString line(unsigned int id, const QString& value)
{
    QString shown = text(id);
    shown.replace(QLatin1String("%s"), value);
    return shown;
}

// The loaded catalogue's version, or the language of the string table without one.
QString language()
{
    const QString version = QString::fromStdWString(Catalogue::VersionText());
    return version == QLatin1String("-") ? text(StringId::BuiltInLanguage) : version;
}

QLabel* label(QWidget* parent, const char* id, const QString& text)
{
    auto* l = NewControl<QLabel>(parent);
    l->setObjectName(QLatin1String(id));
    l->setText(text);
    return l;
}
// The port the machines are told to signal: the settings' port, or the free one the
// listener took because another program held that.
QString ListenPortLine()
{
    const int inUse = Limits::Current().listenPort;
    const int configured = Config::Instance().Port();
    QString text = QString::fromStdWString(LoadString(inUse == configured ? listenPortText : listenPortTakenText));
    for (int value : {inUse, configured}) {
        const int at = text.indexOf(QStringLiteral("%d"));
        if (at >= 0) text.replace(at, 2, QString::number(value));
    }
    return text;
}
}  // namespace

AboutDlg::AboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromStdWString(LoadString(aboutCaption)));
    setWindowIcon(Icon(128));

    auto* icon = new QLabel(this);
    icon->setPixmap(Icon(128).pixmap(32, 32));
    // What a screen reader says for the picture: the program it stands for.
    icon->setAccessibleName(text(StringId::ApplicationName));
    auto* texts = new QVBoxLayout;
    texts->addWidget(label(this, "1110", text(StringId::ProductName)));
    texts->addWidget(label(this, "1111", line(StringId::VersionLine, QLatin1String(NORVANE_VERSION_TEXT))));
    texts->addWidget(label(this, "1113", line(StringId::LanguageLine, language())));
    texts->addWidget(label(this, "1112", QString::fromUtf8(NORVANE_COPYRIGHT_TEXT)));
    texts->addWidget(label(this, "2060", ListenPortLine()));

    auto* ok = MakeControl<QPushButton>(this, 1, StringId::Ok);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    row->addWidget(ok, 0, Qt::AlignTop);
    setLayout(row);
}

}  // namespace UI
