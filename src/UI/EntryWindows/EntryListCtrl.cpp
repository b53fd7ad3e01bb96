/*
 * Supplies the entry list's rows, columns and per-row tooltips from an EntryManager.
 * EntryListSource gives the list a snapshot of entry IDs and passes Lock and Unlock on to the
 * manager. Each column class turns an ID into text, an image index or a sort order by reading the
 * stored entry. MakeColumn maps a column name to one of these classes. CreateColumns builds the
 * fixed set and turns tooltips on by storing the manager in tipped_. The status helpers give the
 * status column and the tooltip the same wording.
 */
#include "Norvane/UI/EntryWindows/EntryListCtrl.hpp"

#include "Norvane/UI/Window/Icons.hpp"

#include "MonitoredEntry/EntryManager.hpp"
#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"

#include <ostrel/exception.hpp>

#include <QHelpEvent>
#include <QToolTip>

#include <mutex>

namespace UI {

using MonitoredEntry::Entry;
using MonitoredEntry::EntryManager;
using VirtualList::ImageColumn;
using VirtualList::TextColumn;

// Copies the IDs under the manager's lock, in the database's list order, into a fresh vector. The
// caller keeps a snapshot that later adds or removes do not change. An empty database gives an
// empty vector, not a null pointer.
std::shared_ptr<EntryListSource::container_type> EntryListSource::Keys() const
{
    auto keys = std::make_shared<container_type>();
    std::lock_guard lock(manager_);
    for (const auto& entry : manager_.GetDB().GetEntryList()) keys->push_back(entry->GetID());
    return keys;
}

bool EntryListSource::Exists(const ID& key) const { return manager_.GetDB().Contains(key); }
// Lock and Unlock let the list hold the manager's mutex across a whole batch of cell reads, so an
// entry cannot vanish between Exists and the column lookups.
void EntryListSource::Lock() const { manager_.lock(); }
void EntryListSource::Unlock() const { manager_.unlock(); }

// Monitoring off wins over everything, so an unmonitored entry with an error flag still reads
// NotMonitored. Only a monitored entry becomes Error, through a subscription state of 2 or any
// nonzero error flag.
EntryStatus StatusOf(const MonitoredEntry::EntryProperty& property)
{
    if (!property.GetMonitoring()) return EntryStatus::NotMonitored;
    if (property.GetSubscriptionState() == 2 || property.GetErrorFlag() != 0) return EntryStatus::Error;
    return EntryStatus::Monitoring;
}

std::wstring StatusText(EntryStatus status)
{
    switch (status) {
    case EntryStatus::Monitoring: return LoadString(StringId::StatusMonitoring);
    case EntryStatus::NotMonitored: return LoadString(StringId::StatusNotMonitored);
    case EntryStatus::Error: return LoadString(StringId::StatusError);
    }
    // Reached only for a value outside the three enumerators, which then gives an empty string.
    return {};
}

// Refines only the Error text. A monitored entry whose error reason is CredentialsRefused gets its
// own wording; any other error falls back to the generic one.
std::wstring StatusText(const MonitoredEntry::EntryProperty& property)
{
    const EntryStatus status = StatusOf(property);
    if (status == EntryStatus::Error && property.GetErrorReason() == MonitoredEntry::ErrorReason::CredentialsRefused)
        return LoadString(StringId::StatusCredentialsRefused);
    return StatusText(status);
}

// Gives advice only for the refused-credentials error and an empty string otherwise. The tooltip
// uses the empty result to leave out its advice line.
std::wstring StatusAdvice(const MonitoredEntry::EntryProperty& property)
{
    if (StatusOf(property) == EntryStatus::Error &&
        property.GetErrorReason() == MonitoredEntry::ErrorReason::CredentialsRefused)
        return LoadString(StringId::CredentialsRefusedTip);
    return {};
}

std::wstring MachineText(const MonitoredEntry::MFP& mfp)
{
    // With name N and host H the text is N (H); without a name it is just H.
    return mfp.GetName() ? *mfp.GetName() + L" (" + mfp.GetHost() + L")" : mfp.GetHost();
}

// The order matters: UnreadIconColumn returns 1 or 2 as positions in this vector.
std::vector<QIcon> EntryListImages() { return {Icon(IconId::Event), Icon(IconId::Read), Icon(IconId::Unread)}; }

namespace {

// Cells read the entry as stored; the list holds the manager's lock while it asks.
const Entry& EntryOf(const EntryManager& manager, const ID& id) { return manager.GetDB().GetEntry(id); }

class UnreadIconColumn : public ImageColumn<EntryManager, ID> {
public:
    using ImageColumn::ImageColumn;
    // Three unread events give 2, the Unread icon; zero unread gives 1, the Read icon.
    int Image(const ID& key) const override { return Unread(key) > 0 ? 2 : 1; }
    // Sorts by the unread count itself, not by the icon. An entry with 5 unread can therefore sort
    // apart from one with 1, though both show the same icon.
    bool Less(const ID& a, const ID& b) const override { return OrderedBy(Unread(a), Unread(b)); }
    // The mark's meaning for a screen reader, in the cell and in the header.
    std::wstring AccessibleText(const ID& key) const override
    {
        return LoadString(Unread(key) > 0 ? StringId::HasUnread : StringId::NoUnread);
    }
    void Insert(VirtualList::ListView& list, int position) const override
    {
        // The column's own caption is empty (see MakeColumn), so the header's accessible text
        // comes from the Unread string.
        list.InsertColumn(position, Caption(), Width(), LoadString(StringId::Unread));
    }

private:
    // Counts through the stored entry's event log on every call; a sort comparison makes two such
    // calls.
    int Unread(const ID& key) const { return EntryOf(model(), key).ReadEventLog().CountUnread(); }
};

class MFPNameColumn : public TextColumn<EntryManager, ID> {
public:
    using TextColumn::TextColumn;
    std::wstring Text(const ID& key) const override
    {
        const auto& mfp = EntryOf(model(), key).GetProperty().GetMFP();
        // Falls back to the host when the machine has no name.
        return mfp.GetName() ? *mfp.GetName() : mfp.GetHost();
    }
};

// The entry manager's machine: its name with its host, so that entries are told apart.
class MFPNameHostColumn : public TextColumn<EntryManager, ID> {
public:
    using TextColumn::TextColumn;
    std::wstring Text(const ID& key) const override { return MachineText(EntryOf(model(), key).GetProperty().GetMFP()); }
};

// Shows the refined text but sorts by the plain status value, so refused credentials sort together
// with all other errors.
class StatusColumn : public TextColumn<EntryManager, ID> {
public:
    using TextColumn::TextColumn;
    std::wstring Text(const ID& key) const override { return StatusText(EntryOf(model(), key).GetProperty()); }
    bool Less(const ID& a, const ID& b) const override
    {
        // Orders by each enumerator's integer value.
        return OrderedBy(static_cast<int>(Status(a)), static_cast<int>(Status(b)));
    }

private:
    EntryStatus Status(const ID& key) const { return StatusOf(EntryOf(model(), key).GetProperty()); }
};

class UserNameColumn : public TextColumn<EntryManager, ID> {
public:
    using TextColumn::TextColumn;
    std::wstring Text(const ID& key) const override
    {
        const auto& user = EntryOf(model(), key).GetProperty().GetUser();
        // Falls back to the user ID when no display name is set.
        return user.GetName() ? *user.GetName() : user.GetID();
    }
};

class EnableNoticeColumn : public TextColumn<EntryManager, ID> {
public:
    using TextColumn::TextColumn;
    // Picks one of two fixed strings by whether any notice is on.
    std::wstring Text(const ID& key) const override { return LoadString(Enabled(key) ? 136 : 137); }
    bool Less(const ID& a, const ID& b) const override { return OrderedBy(Enabled(a), Enabled(b)); }

private:
    bool Enabled(const ID& key) const
    {
        const auto& config = EntryOf(model(), key).GetProperty().GetConfig();
        // On when either notice is set; only both off counts as off.
        return config.GetNotice() || config.GetNoticeVoice();
    }
};

}  // namespace

// The images are set at construction, so every image index a column returns refers into
// EntryListImages from the start.
EntryListCtrl::EntryListCtrl(QWidget* parent) : Control(parent) { SetImages(EntryListImages()); }

EntryListCtrl::column_ptr EntryListCtrl::MakeColumn(EntryManager& manager, const std::string& name, int index,
                                                    int width)
{
    // The unread column gets an empty caption; its Insert supplies the header's accessible text.
    if (name == "UnreadIconColumn") return std::make_shared<UnreadIconColumn>(manager, index, std::wstring(), width);
    if (name == "MFPNameColumn") return std::make_shared<MFPNameColumn>(manager, index, LoadString(121), width);
    if (name == "MFPNameHostColumn") return std::make_shared<MFPNameHostColumn>(manager, index, LoadString(121), width);
    if (name == "StatusColumn") return std::make_shared<StatusColumn>(manager, index, LoadString(134), width);
    if (name == "UserNameColumn") return std::make_shared<UserNameColumn>(manager, index, LoadString(122), width);
    if (name == "EnableNoticeColumn") return std::make_shared<EnableNoticeColumn>(manager, index, LoadString(135), width);
    // Any name not listed above throws logic_error with that name, and no column is made.
    OSTREL_THROW(ostrel::logic_error() << ostrel::error_message("no entry list column " + name));
}

void EntryListCtrl::AddColumns(EntryManager& manager, const std::vector<std::string>& names,
                               const std::vector<int>& widths)
{
    // The column index is the position in names, and a missing width becomes 0. For example, four
    // names with two widths give columns 2 and 3 a width of 0.
    for (std::size_t i = 0; i < names.size(); ++i)
        AddColumn(MakeColumn(manager, names[i], static_cast<int>(i), i < widths.size() ? widths[i] : 0));
}

void EntryListCtrl::CreateColumns(EntryManager& manager)
{
    AddColumns(manager, {"MFPNameHostColumn", "StatusColumn", "UserNameColumn", "EnableNoticeColumn"},
               VirtualList::ColumnWidths(106));
    // Set last: until now viewportEvent passes tooltip events to the base class, so no tooltip
    // reads an entry before the columns exist.
    tipped_ = &manager;
}

bool EntryListCtrl::viewportEvent(QEvent* event)
{
    // Every non-tooltip event goes to the base class unchanged, and so does any tooltip before
    // CreateColumns has run.
    if (event->type() != QEvent::ToolTip || !tipped_) return Control::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    std::wstring tip;
    // A point below the last row gives row -1, which the bounds check rejects, so the tip stays
    // empty and is hidden.
    const int row = indexAt(help->pos()).row();
    try {
        const auto keys = Keys();
        if (row >= 0 && static_cast<std::size_t>(row) < keys->size()) {
            const ID key = (*keys)[static_cast<std::size_t>(row)];
            // Keys has already released the lock, so the entry may be gone by now. Contains,
            // checked under the lock, guards the GetEntry that follows.
            std::lock_guard lock(*tipped_);
            if (tipped_->GetDB().Contains(key)) {
                const auto& property = tipped_->GetDB().GetEntry(key).GetProperty();
                tip = MachineText(property.GetMFP());
                // With advice, a second line reads status text, a colon, then the advice;
                // otherwise the tip is the machine text alone.
                if (const std::wstring advice = StatusAdvice(property); !advice.empty())
                    tip += L"\n" + StatusText(property) + L": " + advice;
            }
        }
    } catch (...) {
        // An exception is handed to ReportError rather than escaping the event handler.
        ReportError(std::current_exception());
    }
    if (tip.empty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), QString::fromStdWString(tip), viewport());
    // Returns true for every tooltip once tipped_ is set, so the base class never shows its own
    // tip.
    return true;
}

}  // namespace UI
