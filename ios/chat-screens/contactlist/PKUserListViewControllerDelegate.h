#pragma once
// Told when the user taps a contact of the contact list.
#include <memory>

namespace dravo {

class IUserModel;
class ParleUsersListViewController;

class PKUserListViewControllerDelegate {
public:
    virtual ~PKUserListViewControllerDelegate() = default;
    virtual void didSelectUserModel(ParleUsersListViewController&, const std::shared_ptr<IUserModel>&) {}
};

}  // namespace dravo
