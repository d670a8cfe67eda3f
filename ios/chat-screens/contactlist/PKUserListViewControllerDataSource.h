#pragma once
// Lets an owner fill the contact list's first section and supply its row
// models. Every method is optional: std::nullopt means "does not answer".
#include <memory>
#include <optional>

#include "im/ImRecords.h"
#include "ui/IndexPath.h"

namespace dravo {

class IUserModel;
class ParleUsersListViewController;

class PKUserListViewControllerDataSource {
public:
    virtual ~PKUserListViewControllerDataSource() = default;

    // The rows of section 0, above the contacts (none when not answered).
    virtual std::optional<long> numberOfRowInUserListViewController(ParleUsersListViewController&) {
        return std::nullopt;
    }
    // The model of any row, shown and handed to the delegate on a tap; not
    // answered: the contact at that row of section 1.
    virtual std::optional<std::shared_ptr<IUserModel>> userModelForIndexPath(ParleUsersListViewController&,
                                                                             ui::IndexPath) {
        return std::nullopt;
    }
    // The row of a contact; an answered nullptr leaves the contact out.
    virtual std::optional<std::shared_ptr<IUserModel>> modelForBuddy(ParleUsersListViewController&, const im::ImBuddy&) {
        return std::nullopt;
    }
};

}  // namespace dravo
