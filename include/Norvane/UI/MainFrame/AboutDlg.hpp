#pragma once
// The About box: product, file version, the loaded language catalogue and copyright.

#include <QDialog>

namespace UI {

class AboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit AboutDlg(QWidget* parent = nullptr);
};

}  // namespace UI
