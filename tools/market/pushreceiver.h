#pragma once

#include "tools/market/httpmessage.h"

#include <optional>
#include <string>

// A push one of the simulated push services took, decoded to UTF-8.
struct TPushMessage {
    std::string service;  // "ntfy", "bark", "serverchan", "pushplus", "wecom", "dingtalk", "feishu"
    std::string key;      // topic, device key, SendKey, token, bot key or hook id
    std::string title;    // empty for the bots, which have none
    std::string text;
};

// How the simulated push services behave.
struct TPushBehaviour {
    // The bots' signing secret: a signature that does not match is refused
    // as the real bots refuse it. Empty: any signature passes.
    std::string secret;
    // Each service answers with its own refusal, in its own form (an error
    // status or a JSON error code), the key quoted in it.
    bool refuse = false;
};

// Answers a request that has the shape of a push service's: ntfy
// (POST /<topic>), Bark (POST /push), ServerChan (POST /<SendKey>.send),
// PushPlus (POST /send), the WeCom bot (POST /cgi-bin/webhook/send?key=),
// the DingTalk bot (POST /robot/send?access_token=[&timestamp=&sign=]) and
// the Feishu bot (POST /open-apis/bot/v2/hook/<id>). None for any other
// request. `received` is filled when the push was taken.
std::optional<THttpResponse> ReceivePush(const THttpRequest& request,
                                         const TPushBehaviour& behaviour,
                                         std::optional<TPushMessage>& received);
