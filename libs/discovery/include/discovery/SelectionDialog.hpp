#pragma once
// The machine selection window: the machines found, a button to search again, OK and
// Cancel. It opens at once: a search runs off the window thread, its machines appear
// as they are found, a line says that it searches and offers to stop. Controls carry
// object names: "machineList", "searchButton", "okButton", "cancelButton",
// "searchLine" (the line while a search runs), "stopButton", "note" (why nothing
// can be found).

#include "discovery/Backend.hpp"
#include "discovery/Library.hpp"
#include "discovery/Record.hpp"

#include <QDialog>

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace Discovery {

class SelectionDialog : public QDialog {
    Q_OBJECT
public:
    using Each = std::function<void(const Machine&)>;
    /// Runs a new search off the window thread, telling `each` of every machine found;
    /// ends early once `stopped` says so; may throw.
    using SearchFunction = std::function<std::vector<Machine>(const Each& each, const Stopped& stopped)>;

    /// What the window says. The program that uses the library hands over its own texts
    /// (its language catalogue included); these are the library's own until then.
    struct Texts {
        QString caption = QStringLiteral("機器の選択");
        QString prompt = QStringLiteral("機器を選択してください。(&M)");
        QStringList columns = {QStringLiteral("機器名称"), QStringLiteral("IPアドレスまたはホスト名"),
                               QStringLiteral("HTTPポート番号"), QStringLiteral("HTTPSポート番号")};
        QString search = QStringLiteral("更新(&R)");
        QString ok = QStringLiteral("OK");
        QString cancel = QStringLiteral("キャンセル");
        QString searching = QStringLiteral("ネットワーク上の機器を探しています…");
        QString stop = QStringLiteral("検索を中止(&T)");
        QString unavailable = QStringLiteral("このコンピューターでは機器を探せません。");
    };
    /// Texts of the windows made from now on (GUI thread).
    static void SetTexts(const Texts& texts);

    /// `known`: the machines found before, shown at once; none: the window searches
    /// at once. A search that fails ends the window; failure() then holds what it
    /// threw. `runner` runs the searches off the window thread.
    SelectionDialog(std::optional<std::vector<Machine>> known, SearchFunction search, Runner runner,
                    QWidget* parent = nullptr);
    ~SelectionDialog() override;

    /// The machine selected when the window was confirmed.
    const std::optional<Machine>& chosen() const { return chosen_; }
    const std::exception_ptr& failure() const { return failure_; }
    /// True while a search runs.
    bool Searching() const { return run_ != nullptr; }

    void accept() override;

private:
    struct Run;

    void Fill();
    void StartSearch();
    void StopSearch();
    void Found(const Machine& machine);
    void SearchEnded(const std::shared_ptr<Run>& run);
    void UpdateButtons();

    std::vector<Machine> machines_;
    SearchFunction search_;
    Runner runner_;
    std::shared_ptr<Run> run_;
    std::optional<Machine> chosen_;
    std::exception_ptr failure_;
    QTreeWidget* list_;
    QPushButton* searchButton_;
    QPushButton* ok_;
    QWidget* searchLine_;
    QLabel* note_;
};

}  // namespace Discovery
