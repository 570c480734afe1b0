// A platform client wired to the stand-in service: its API origins, the support origin, a console
// origin and a website, with preferences in a temporary home and an in-memory secure store. Each
// request the stand-in received since `mark()` can be looked at.
#pragma once

#include "app/common/json.h"
#include "app/common/preferences.h"
#include "app/common/secure_store.h"
#include "app/common/service.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_config.h"
#include "tests/support/test_home.h"
#include "tests/support/wait_task.h"
#include "tools/orbelle-platform/platform_service.h"
#include "tools/orbelle-platform/platform_service_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orbelle::test {

struct SeenRequest {
    std::string method;
    std::string target; // path and query
    Json body;          // null without a body
    std::map<std::string, std::string> headers;

    std::optional<std::string> header(const std::string& name) const {
        auto it = headers.find(name);
        if (it == headers.end()) return std::nullopt;
        return it->second;
    }
};

class PlatformOperationsFixture : public ::testing::Test {
protected:
    PlatformOperationsFixture()
        : scope_({preferencesService.overrideWith(prefs_), secureStoreService.overrideWith(secrets_)}) {
        AppLocalizations::load("en"); // the failure texts are the English catalogue's
        auto config = std::make_shared<PlatformConfig>();
        config->platformId = platform_.platformId();
        config->apiOrigins = service_.origins();
        config->legacyOrigins = {"https://legacy.orbelle.test"};
        config->supportOrigin = state().supportOrigin();
        config->consoleOrigins = {state().consoleOrigin()};
        config->websiteOrigin = state().websiteOrigin();
        config_ = config;
        api_ = makeApi(config_);
    }

    std::unique_ptr<PlatformApi> makeApi(std::shared_ptr<const PlatformConfig> config) {
        PlatformApiOptions options;
        options.config = std::move(config);
        options.http = PlatformHttpOptions{platform_.caCertificates(), service_.testHosts()};
        return std::make_unique<PlatformApi>(std::move(options));
    }

    standin::StandInPlatformState& state() { return service_.state(); }

    // Forgets the requests made so far.
    void mark() {
        marks_.clear();
        for (std::size_t i = 0; i < service_.originCount(); ++i)
            marks_.push_back(service_.requests(i).size());
        marks_.push_back(state().supportServer().requests().size());
    }

    // The requests made since mark(), health checks left out.
    std::vector<SeenRequest> seen() {
        std::vector<SeenRequest> all;
        const auto add = [&](const std::vector<standin::StandInRequest>& requests, std::size_t from) {
            for (std::size_t i = from; i < requests.size(); ++i) {
                const auto& r = requests[i];
                if (r.path.rfind("/api/v1/client/health", 0) == 0) continue;
                all.push_back({r.method, r.path,
                               r.body.empty() ? Json() : Json::parse(r.body, nullptr, false), r.headers});
            }
        };
        for (std::size_t i = 0; i < service_.originCount(); ++i)
            add(service_.requests(i), i < marks_.size() ? marks_[i] : 0);
        add(state().supportServer().requests(), marks_.size() > service_.originCount() ? marks_.back() : 0);
        return all;
    }

    // The one request made since mark().
    SeenRequest only() {
        auto all = seen();
        if (all.size() != 1) {
            ADD_FAILURE() << all.size() << " requests instead of one";
            return {};
        }
        return all.front();
    }

    // Registers and signs in an account; its session token.
    std::string signedIn(const std::string& email = "user@orbelle.test") {
        waitTask(api_->sendEmailCode(email));
        auto session = waitTask(
            api_->registerAccount(email, "password1", Json::object(), state().emailCode(email).value_or("")));
        return session.authData;
    }

    TestHome home_;
    Preferences prefs_;
    MemorySecureStore secrets_;
    ServiceScope scope_;
    standin::StandInPlatform platform_;
    standin::StandInPlatformService service_{platform_, 2};
    std::shared_ptr<const PlatformConfig> config_;
    std::unique_ptr<PlatformApi> api_;

private:
    std::vector<std::size_t> marks_;
};

} // namespace orbelle::test
