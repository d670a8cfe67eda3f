/*
 * Builds a contact row by moving the contact in, then reading the user name from the stored copy,
 * which works because buddy_ is declared before nickname_.
 */
#include "chat-kit/models/ParleUserModel.h"

#include "ui/Image.h"

namespace dravo {

ParleUserModel::ParleUserModel(im::ImBuddy buddy)
    : buddy_(std::move(buddy)), nickname_(buddy_.username),
      avatarImage_(ui::Image::imageNamed("ParlekitResource.bundle/user")) {}

}  // namespace dravo
