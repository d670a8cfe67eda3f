-- Sign-in for the service's clients: the account's password, or the session
-- token the service issued at an earlier sign-in with that password, so that
-- the app signs in by itself at launch without ever keeping the password.
--  * Accounts and passwords are those of internal_hashed (prosodyctl register
--    works as ever); this provider only adds the token.
--  * A client signed in with its password asks for its token with
--    <iq type='get'><query xmlns='parle:x:token'/></iq>: a new random token,
--    bound to the account, valid for "parle_token_lifetime" seconds. A client
--    signed in with its token gets that same token back.
--  * <iq type='set'><query xmlns='parle:x:token'><revoke/></query></iq> ends
--    the session's token: log-off. It is refused from then on.
--  * Only a SHA-256 of each token is stored, never the token itself.
-- Both arrive through SASL PLAIN, so the stream must be encrypted (as Prosody
-- requires unless told otherwise).
local new_sasl = require "util.sasl".new;
local hashes = require "util.hashes";
local random = require "util.random";
local hex = require "util.hex";
local st = require "util.stanza";

local token_xmlns = "parle:x:token";
local lifetime = module:get_option_number("parle_token_lifetime", 30 * 24 * 3600);

module:depends("auth_internal_hashed");
local accounts;
for _, provider in ipairs(module:get_host_items("auth-provider")) do
	if provider.name == "internal_hashed" then accounts = provider; end
end
assert(accounts, "the internal_hashed provider did not load");

local tokens = module:open_store("parle_tokens"); -- user -> { [sha256 of token] = expiry }

local function digest(token)
	return hashes.sha256(token, true);
end

-- The user's live tokens, expired ones dropped.
local function live_tokens(username)
	local all = tokens:get(username) or {};
	local now, live, dropped = os.time(), {}, false;
	for hash, expires in pairs(all) do
		if type(expires) == "number" and expires > now then live[hash] = expires; else dropped = true; end
	end
	if dropped then tokens:set(username, next(live) and live or nil); end
	return live;
end

local function token_is_valid(username, token)
	if type(token) ~= "string" or #token ~= 64 then return false; end
	return live_tokens(username)[digest(token)] ~= nil;
end

local function issue(username)
	local token = hex.encode(random.bytes(32));
	local live = live_tokens(username);
	live[digest(token)] = os.time() + lifetime;
	if not tokens:set(username, live) then return nil; end
	return token;
end

local function revoke(username, token)
	local live = live_tokens(username);
	live[digest(token)] = nil;
	tokens:set(username, next(live) and live or nil);
end

-- The account functions are internal_hashed's own (copied: the user manager
-- gives a provider a metatable of its own).
local provider = { name = "parle_token" };
for key, value in pairs(accounts) do
	if type(value) == "function" then provider[key] = value; end
end

function provider.get_sasl_handler(session)
	return new_sasl(module.host, {
		plain_test = function(_, username, password)
			if token_is_valid(username, password) then
				session.parle_token = password;
				return true, true;
			end
			session.parle_token = nil;
			return accounts.test_password(username, password) == true, true;
		end;
	});
end

module:provides("auth", provider);

module:hook("iq/host/" .. token_xmlns .. ":query", function(event)
	local origin, stanza = event.origin, event.stanza;
	if origin.type ~= "c2s" or not origin.username then
		origin.send(st.error_reply(stanza, "auth", "not-authorized"));
		return true;
	end
	if stanza.attr.type == "get" then
		local token = origin.parle_token or issue(origin.username);
		if not token then
			origin.send(st.error_reply(stanza, "wait", "internal-server-error"));
			return true;
		end
		origin.parle_token = token;
		origin.send(st.reply(stanza):tag("query", { xmlns = token_xmlns }):tag("token"):text(token));
		return true;
	end
	if stanza.attr.type == "set" and stanza.tags[1]:get_child("revoke") then
		if origin.parle_token then revoke(origin.username, origin.parle_token); end
		origin.parle_token = nil;
		origin.send(st.reply(stanza));
		return true;
	end
	origin.send(st.error_reply(stanza, "modify", "bad-request"));
	return true;
end);
