-- The hosted IM service's own rules on top of Prosody, for the chat domain:
--  * every message with a body and an id from a signed-in client is confirmed
--    to its sender with a new server id ("mid"), which replaces the id on the
--    routed copy; receipts, acknowledgements, confirmations and messages
--    without a body are never confirmed, but are routed with a new id all the
--    same (error answers keep the id of what they answer). So no sender
--    chooses the id a message arrives with, nor guesses one (they are random):
--    a peer cannot pass its message off as another's that a client keeps;
--  * a repeated id from the same user (a client resending after a lost
--    confirmation) is confirmed again with the same server id and not routed a
--    second time;
--  * a message holding a configured forbidden word is refused with error code
--    408 for its id and not delivered;
--  * a delay stamp a client wrote is taken off: only the service and its rooms
--    date what they relay.
-- Confirmations and refusals come from the chat domain itself: clients take
-- them from nobody else, since any peer can write a stanza that looks like one.
-- The session token (for the file store and the automatic sign-in) comes from
-- the authentication module, mod_auth_parle_token.
local st = require "util.stanza";
local jid_bare = require "util.jid".bare;
local random_bytes = require "util.random".bytes;
local hex = require "util.hex";

local receipts_xmlns = "urn:xmpp:receipts";

local forbidden_words = module:get_option_array("parle_forbidden_words", {});
local remembered_ids = module:get_option_number("parle_remembered_ids", 200);

-- Per sender: client id -> server id, and the ids in arrival order, so that the
-- oldest are forgotten first.
local assigned = {};

-- 128 random bits in hexadecimal: no "_", which clients read as a separator in
-- the ids of error answers.
local function new_server_id()
	return hex.to(random_bytes(16));
end

local function remember(sender, client_id, mid)
	local entry = assigned[sender];
	if not entry then
		entry = { ids = {}, order = {} };
		assigned[sender] = entry;
	end
	entry.ids[client_id] = mid;
	table.insert(entry.order, client_id);
	if #entry.order > remembered_ids then
		entry.ids[table.remove(entry.order, 1)] = nil;
	end
end

local function confirm(origin, client_id, mid)
	origin.send(st.message({ to = origin.full_jid, from = module.host, id = client_id })
		:tag("body"):up()
		:tag("received", { xmlns = receipts_xmlns, mid = mid }):text(client_id):up());
end

local function holds_forbidden_word(text)
	for _, word in ipairs(forbidden_words) do
		if word ~= "" and text:find(word, 1, true) then return true; end
	end
	return false;
end

local function on_message(event)
	local origin, stanza = event.origin, event.stanza;
	if origin.type ~= "c2s" or not origin.full_jid then return; end
	-- Only the service and its rooms date what they relay: clients take a delay
	-- stamp in their names, so one a sender wrote must not reach them.
	stanza:remove_children("delay", "urn:xmpp:delay");
	if stanza.attr.type == "error" then return; end
	local body = stanza:get_child("body");
	local client_id = stanza.attr.id;
	-- A receipt or acknowledgement names the message it answers in its own
	-- element; a request for a receipt makes no message one.
	local answer = stanza:get_child("received", receipts_xmlns) or stanza:get_child("acked", receipts_xmlns)
		or stanza:get_child("delivery", receipts_xmlns);
	if not body or answer or not client_id or client_id == "" then
		stanza.attr.id = new_server_id();
		return;
	end

	local text = body:get_text() or "";
	if holds_forbidden_word(text) then
		origin.send(st.message({ type = "error", id = client_id, from = module.host, to = origin.full_jid })
			:tag("error", { type = "modify", code = "408" })
			:tag("policy-violation", { xmlns = "urn:ietf:params:xml:ns:xmpp-stanzas" }):up():up());
		return true;
	end

	local sender = jid_bare(origin.full_jid);
	local entry = assigned[sender];
	local known = entry and entry.ids[client_id];
	if known then
		confirm(origin, client_id, known);
		return true;
	end
	local mid = new_server_id();
	remember(sender, client_id, mid);
	stanza.attr.id = mid;
	confirm(origin, client_id, mid);
end

module:hook("pre-message/bare", on_message, 1000);
module:hook("pre-message/full", on_message, 1000);
module:hook("pre-message/host", on_message, 1000);

-- An element with thousands of attributes costs the client that reads it time
-- that grows with the square of their number (libstrophe keeps each element's
-- attributes in a small table of its own), however few bytes they take: a
-- stanza within the size limit can hold the client's stream for seconds. No
-- element of the app holds more than a handful, so one past the limit is
-- refused at its sender's stream, before it reaches anyone. The limit is per
-- element: a stanza may rightly hold many elements (a long list of ignored
-- groups), and only many attributes on one element cost more than their bytes.
local max_attributes = module:get_option_number("parle_max_attributes_per_element", 64);

-- Walked without recursion: a stanza within the size limit can nest deep.
local function too_many_attributes(stanza)
	local pending = { stanza };
	while #pending > 0 do
		local element = table.remove(pending);
		local count = 0;
		for _ in pairs(element.attr) do count = count + 1; end
		if count > max_attributes then return true; end
		for _, child in ipairs(element.tags) do table.insert(pending, child); end
	end
	return false;
end

local function refuse_costly_stanza(event)
	local origin, stanza = event.origin, event.stanza;
	if origin.type ~= "c2s" or not too_many_attributes(stanza) then return; end
	local reason = "an element holds more than "..max_attributes.." attributes";
	module:log("warn", "Refused a %s from %s: %s", stanza.name, origin.full_jid or "?", reason);
	local st_type = stanza.attr.type;
	if stanza.name == "message" and st_type ~= "error" then
		-- From the service itself, as a forbidden word's refusal: the sender's
		-- client takes an answer for its message from nobody else.
		origin.send(st.message({ type = "error", id = stanza.attr.id, from = module.host, to = origin.full_jid })
			:tag("error", { type = "modify" })
			:tag("policy-violation", { xmlns = "urn:ietf:params:xml:ns:xmpp-stanzas" }):up()
			:tag("text", { xmlns = "urn:ietf:params:xml:ns:xmpp-stanzas" }):text(reason):up():up());
	elseif stanza.name == "iq" and (st_type == "get" or st_type == "set") then
		origin.send(st.error_reply(stanza, "modify", "policy-violation", reason));
	end
	return true;
end

module:hook("pre-stanza", refuse_costly_stanza, 2000);
