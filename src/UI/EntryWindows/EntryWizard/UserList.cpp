/*
 * Gives the user list its keys and its two columns. Keys are the positions 0 to n-1 in the user
 * vector, and each column reads the record at that key for its text and order. SetUpUserList adds
 * both columns, sorts by the index column and sets a minimum width.
 */
#include "Norvane/UI/EntryWindows/EntryWizard/UserList.hpp"

#include "Utility/LoadString.hpp"

#include <QStyle>

#include <cstdio>

namespace UI::EntryWizard {

namespace {
constexpr unsigned int indexCaption = 133;
constexpr unsigned int nameCaption = 122;
constexpr unsigned int columnWidths = 112;
}  // namespace

std::shared_ptr<UserListSource::container_type> UserListSource::Keys() const
{
    auto keys = std::make_shared<container_type>();
    keys->reserve(users_.size());
    // A key is a vector position, so keys are valid only for the vector they came from.
    for (unsigned i = 0; i < users_.size(); ++i) keys->push_back(i);
    return keys;
}

std::wstring IndexColumn::Text(const unsigned& key) const
{
    wchar_t text[16];
    // Zero-padded to three digits: index 7 shows as "007", and 1234 shows whole as "1234".
    std::swprintf(text, sizeof text / sizeof text[0], L"%03u", model()[key].index);
    return text;
}

bool IndexColumn::Less(const unsigned& a, const unsigned& b) const
{
    return OrderedBy(model()[a].index, model()[b].index);
}

std::wstring NameColumn::Text(const unsigned& key) const
{
    const UserRecord& user = model()[key];
    return user.displayName.empty() ? user.userName : user.displayName;
}

void SetUpUserList(UserListControl& control, const UserList& users)
{
    const std::vector<int> widths = VirtualList::ColumnWidths(columnWidths);
    // A width the table does not supply counts as 0.
    auto width = [&widths](std::size_t i) { return i < widths.size() ? widths[i] : 0; };
    control.AddColumn(std::make_shared<IndexColumn>(users, 0, LoadString(indexCaption), width(0)));
    control.AddColumn(std::make_shared<NameColumn>(users, 1, LoadString(nameCaption), width(1)));
    control.SetSortColumn(0);
    // Room for both columns and a scroll bar, so that names show whole.
    int total = 0;
    for (std::size_t i = 0; i < 2; ++i) total += width(i);
    // Example: widths 60 and 200, frame 1 and scroll bar 17 give 60 + 200 + 2 + 17 + 2 = 281.
    control.setMinimumWidth(total + 2 * control.frameWidth() + control.style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2);
}

}  // namespace UI::EntryWizard
