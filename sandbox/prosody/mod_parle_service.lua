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
--    date what they relay;
--  * what it routes to a user of its own that the user's client answers with a
--    receipt once stored (a chat message with a body, a group's message) is
--    kept until that receipt comes, whether it went to an online client or
--    waits offline, and at the user's next sign-in (initial presence) all of it
--    that no receipt answered is handed over again, stamped with the time it
--    was first kept. A client that lost it (its commit failed, or it ended
--    first) gets it again; one that stored it drops the repeat.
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

-- ---- kept until the receipt

local datetime = require "util.datetime";
local jid_split = require "util.jid".split;
local user_exists = require "core.usermanager".user_exists;

local unacknowledged = module:open_store("parle_unacknowledged", "archive");

-- Whether the user's client answers the stanza with a receipt once it stored it.
local function awaits_receipt(stanza)
	if stanza.name ~= "message" or not stanza.attr.id or stanza.attr.id == "" then return false; end
	if stanza:get_child("received", receipts_xmlns) or stanza:get_child("acked", receipts_xmlns)
		or stanza:get_child("delivery", receipts_xmlns) then
		return false;
	end
	local t = stanza.attr.type;
	return t == "groupchat" or (t == "chat" and stanza:get_child("body") ~= nil);
end

-- The user of this host a stanza goes to, or nil.
local function local_recipient(stanza)
	local node, host = jid_split(stanza.attr.to);
	if node and host == module.host and user_exists(node, host) then return node; end
end

-- Kept under its id (a second copy replaces the first) before it is written to any stream.
local function keep_until_receipt(event)
	local stanza = event.stanza;
	if not awaits_receipt(stanza) then return; end
	local node = event.username or local_recipient(stanza);
	if not node then return; end
	local ok, err = unacknowledged:append(node, stanza.attr.id, stanza, os.time(), "");
	if not ok then
		module:log("error", "cannot keep %s for %s until its receipt: %s", stanza.attr.id, node, tostring(err));
		return;
	end
	return true;
end

module:hook("message/full", function(event) keep_until_receipt(event); end, 10);
module:hook("message/bare", function(event) keep_until_receipt(event); end, 10);
-- What goes offline is kept here, not in the offline store as well: it comes
-- with the rest at the next sign-in, and only once.
module:hook("message/offline/handle", keep_until_receipt, 10);

-- The client's receipt names the id it stored the message under; the stanza's
-- own id is the service's to replace.
local function release_acknowledged(event)
	local origin, stanza = event.origin, event.stanza;
	if origin.type ~= "c2s" or not origin.username or origin.host ~= module.host then return; end
	local received = stanza:get_child("received", receipts_xmlns);
	if not received then return; end
	local id = received.attr.id;
	if not id or id == "" then id = received:get_text(); end
	if not id or id == "" then return; end
	unacknowledged:delete(origin.username, { key = id });
end

module:hook("pre-message/bare", release_acknowledged, 999);
module:hook("pre-message/full", release_acknowledged, 999);
module:hook("pre-message/host", release_acknowledged, 999);

-- At sign-in, before the offline store hands over what it holds (receipts and
-- acknowledgements, which nobody answers).
module:hook("message/offline/broadcast", function(event)
	local origin = event.origin;
	local kept = unacknowledged:find(origin.username);
	if not kept then return; end
	for _, stanza, when in kept do
		if not stanza:get_child("delay", "urn:xmpp:delay") then
			stanza:tag("delay", { xmlns = "urn:xmpp:delay", from = module.host, stamp = datetime.datetime(when) }):up();
		end
		origin.send(stanza);
	end
end, 10);

-- What a stanza costs its readers is not all in its bytes, which Prosody
-- bounds as it reads them (c2s_stanza_size_limit):
--  * an element with thousands of attributes costs the client that reads it
--    time that grows with the square of their number (libstrophe keeps each
--    element's attributes in a small table of its own), and so do thousands of
--    sibling elements (libstrophe walks the siblings to add each one): a
--    stanza within the size limit holds the client's stream for seconds;
--  * nesting costs stack in every reader that walks a stanza;
--  * Prosody writes a stanza's namespaces out again where the sender declared
--    them once with a prefix: on each namespaced attribute, and on each element
--    whose parent is of another namespace. A stanza of 256 KiB can come out as
--    tens of megabytes, to every addressee and into every store that keeps it.
-- Such a stanza is kept, handed over again at each sign-in and sent to every
-- member of a group, so it is refused at its sender's stream, before it
-- reaches anyone. The bounds lie well above what the app writes: the stanza
-- of most elements it writes is its push options, four levels deep (iq,
-- query, push, ignore), with one element for each group whose notices the
-- user turned off; its elements hold a handful of attributes; and it declares
-- no prefixed namespace, so Prosody writes no more than it wrote, but for the
-- quotes of its texts (in_texts).
local max_attributes = module:get_option_number("parle_max_attributes_per_element", 64);
-- A thousand groups turned off still pass; libstrophe reads that many siblings in milliseconds.
local max_elements = module:get_option_number("parle_max_elements_per_stanza", 1024);
-- The stanza is level 1: the push options reach level 4, a form of the
-- service's modules (a room's configuration) level 5.
local max_depth = module:get_option_number("parle_max_stanza_depth", 8);
local max_written = module:get_option_number("c2s_stanza_size_limit", 256 * 1024);

local s_find, s_gmatch = string.find, string.gmatch;

-- What util.stanza writes for a character beyond the character itself.
local escape_growth = { ["'"] = 5, ["\""] = 5, ["<"] = 3, [">"] = 3, ["&"] = 4 };
-- The characters counted as escaped in attributes, and in texts. Quotes in a
-- text are counted as written: XML lets a sender write them as they are there,
-- and the app's client does, where Prosody writes an entity of six bytes for
-- each. That growth is at most sixfold, paid for byte by byte, unlike the
-- namespaces'; counting it would refuse the app's largest texts.
local in_attributes = { characters = { "&", "<", ">", "'", "\"" }, pattern = "['&<>\"]" };
local in_texts = { characters = { "&", "<", ">" }, pattern = "[&<>]" };

-- The length of `s` as util.stanza writes it, with `escaped` counted as escaped.
local function written_length(s, escaped)
	local length = #s;
	-- Plain searches first: far quicker than a class, and most strings hold none.
	for _, c in ipairs(escaped.characters) do
		if s_find(s, c, 1, true) then
			for found in s_gmatch(s, escaped.pattern) do length = length + escape_growth[found]; end
			return length;
		end
	end
	return length;
end

-- Why the stanza costs more than its bytes, or nil. Counted as the sender
-- wrote it: an element's namespace is no attribute (Prosody keeps it as
-- "xmlns" on every element of an extension), nor are the address and language
-- the server stamps on every stanza, which are not the sender's to choose and
-- not weighed against the size either. The size is counted as util.stanza
-- writes the stanza (its __tostring), without building the text, but for the
-- quotes in its texts (in_texts). Walked without recursion: a stanza within
-- the size limit can nest deep.
local function costly_reason(stanza)
	-- Elements still to weigh, with their parents' namespaces and their levels.
	local pending, parent_namespaces, levels, top = { stanza }, { false }, { 1 }, 1;
	local elements, written = 0, 0;
	while top > 0 do
		local element, parent_ns, depth = pending[top], parent_namespaces[top], levels[top];
		top = top - 1;
		elements = elements + 1;
		if depth > max_depth then return "the stanza nests deeper than "..max_depth.." levels"; end
		local attributes, nsid = 0, 0;
		written = written + 1 + #element.name;
		for k, v in pairs(element.attr) do
			local stamped = depth == 1 and (k == "from" or k == "xml:lang");
			if k ~= "xmlns" and not stamped then attributes = attributes + 1; end
			if s_find(k, "\1", 1, true) then
				-- " xmlns:nsN='namespace' nsN:name='v'" for the key "namespace\1name",
				-- whose name holds nothing to escape
				nsid = nsid + 1;
				written = written + 18 + 2 * #tostring(nsid) + written_length(k, in_attributes)
					+ written_length(v, in_attributes);
			elseif not stamped and not (k == "xmlns" and v == parent_ns) then
				written = written + 4 + #k + written_length(v, in_attributes);
			end
		end
		if attributes > max_attributes then
			return "an element holds more than "..max_attributes.." attributes";
		end
		-- Every element waiting is one of the stanza's: counted before it is
		-- taken up, so thousands of siblings are refused without a walk.
		if elements + top + #element.tags > max_elements then
			return "the stanza holds more than "..max_elements.." elements";
		end
		if #element == 0 then
			written = written + 2;
		else
			written = written + 4 + #element.name;
			for i = #element, 1, -1 do
				local child = element[i];
				if type(child) == "string" then
					written = written + written_length(child, in_texts);
				else
					top = top + 1;
					pending[top], parent_namespaces[top], levels[top] = child, element.attr.xmlns or false, depth + 1;
				end
			end
		end
		if written > max_written then
			return "the stanza would be written in more than "..max_written.." bytes";
		end
	end
	return nil;
end

local function refuse_costly_stanza(event)
	local origin, stanza = event.origin, event.stanza;
	if origin.type ~= "c2s" then return; end
	local reason = costly_reason(stanza);
	if not reason then return; end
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
