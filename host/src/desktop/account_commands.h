#pragma once
// The account commands' work over the settings store: what runs on a worker
// once the settings file is found and the store is chosen.
#include <signin/account.h>

#include <string>

#include "desktop/settings_store.h"
#include "lib/answer.h"

namespace host {

// The build's account site with the client's time limits.
qiro::signin::Site account_site();

enum class AccountCommand { exchange, whoami, destinations, sign_out };

// One command's answer; blocks on the site. A path that could not be found
// fails the command with its sentence. The token never appears in an answer.
Answer account_answer(AccountCommand command, const SettingsResult<std::string>& path,
                      TokenStore& tokens, const qiro::signin::Site& site,
                      const std::string& code = {}, const std::string& verifier = {});

}  // namespace host
