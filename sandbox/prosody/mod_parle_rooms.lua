-- The service's groups and chatrooms on the multi-user chat component.
--  * Groups are persistent members-only rooms, chatrooms persistent open rooms;
--    both are created from the configuration ("parle_groups", "parle_chatrooms")
--    when missing, the way the service's administration would make them.
--  * A signed-in client lists the groups it is a member of with
--    <query xmlns='parle:x:groups'/>, answered with <group jid name/> items.
--  * A group message reaches every member: a member who is not in the room
--    when it is said (signed off, or not joined yet) finds it among their
--    offline messages, handed over once at their next sign-in with the time it
--    was said. Rooms are joined without history, so nothing comes twice.
--    Chatrooms have no members: only those in the room hear what is said.
--  * In every room a user's nickname is the user's account name (the name
--    after the app key's prefix, "parle_app_key", in the user's address on
--    the service's chat domain, "parle_chat_domain"), as the app's clients
--    join: a client names the sender of a room's message by its nickname, so
--    a nickname chosen freely would let a member speak as another, or as the
--    service's own account. A join or a change of nickname under any other is
--    refused, and so is every nickname of a user of another host (the same
--    name there is another account).
local st = require "util.stanza";
local jid_bare = require "util.jid".bare;
local jid_split = require "util.jid".split;

local groups_xmlns = "parle:x:groups";
local mod_muc = module:depends "muc";

local function ensure_room(room_jid, subject, members_only)
	local room = mod_muc.get_room_from_jid(room_jid);
	if not room then
		room = mod_muc.create_room(room_jid);
		if not room then
			module:log("error", "cannot create room %s", room_jid);
			return nil;
		end
	end
	room:set_persistent(true);
	room:set_members_only(members_only);
	room:set_public(not members_only);
	room:set_whois("anyone");
	room:set_name(subject);
	room._data.subject = subject;
	room._data.subject_from = room_jid;
	return room;
end

for room_jid, group in pairs(module:get_option("parle_groups", {})) do
	local room = ensure_room(room_jid, group.name or "", true);
	if room then
		for _, member in ipairs(group.members or {}) do
			room:set_affiliation(true, member, "member");
		end
		room:save(true);
	end
end

for room_jid, chatroom in pairs(module:get_option("parle_chatrooms", {})) do
	local room = ensure_room(room_jid, chatroom.name or "", false);
	if room then room:save(true); end
end

module:hook("iq-get/host/" .. groups_xmlns .. ":query", function(event)
	local origin, stanza = event.origin, event.stanza;
	local user = jid_bare(stanza.attr.from);
	local reply = st.reply(stanza):tag("query", { xmlns = groups_xmlns });
	for room in mod_muc.all_rooms() do
		local affiliation = room:get_affiliation(user);
		if room:get_members_only() and (affiliation == "member" or affiliation == "admin" or affiliation == "owner") then
			reply:tag("group", { jid = room.jid, name = room:get_name() or "" }):up();
		end
	end
	origin.send(reply);
	return true;
end);

local function is_member(affiliation)
	return affiliation == "member" or affiliation == "admin" or affiliation == "owner";
end

module:hook("muc-broadcast-message", function(event)
	local room, stanza = event.room, event.stanza;
	if not room:get_members_only() or not stanza:get_child("body") then return; end
	local present = {};
	for _, occupant in room:each_occupant() do present[occupant.bare_jid] = true; end
	for member, affiliation in room:each_affiliation() do
		if is_member(affiliation) and not present[member] then
			local node, host = jid_split(member);
			local user_host = prosody.hosts[host];
			if node and user_host then
				local copy = st.clone(stanza);
				copy.attr.to = member;
				-- The user host's offline store stamps it and hands it over.
				user_host.events.fire_event("message/offline/handle", {
					origin = { username = node, host = host, type = "component" };
					stanza = copy;
				});
			end
		end
	end
end, 10);

-- ---- nicknames

local jid_resource = require "util.jid".resource;
local nodeprep = require "util.encodings".stringprep.nodeprep;
local nameprep = require "util.encodings".stringprep.nameprep;

-- The app key is the part of a user's address before its first "_" when the
-- configuration does not name it (the app's keys hold none).
local app_key = module:get_option_string("parle_app_key");
-- The host of the service's accounts: the nickname names an account there.
local chat_domain = module:get_option_string("parle_chat_domain");
chat_domain = chat_domain and nameprep(chat_domain);
if not chat_domain then
	module:log("error", "parle_chat_domain is not set: no nickname can be checked, and every join is refused");
end

local function account_name(user_jid)
	local node, host = jid_split(user_jid);
	if not node or host ~= chat_domain then return nil; end
	local prefix = app_key and nodeprep(app_key .. "_");
	if not prefix then
		local underscore = node:find("_", 1, true);
		prefix = underscore and node:sub(1, underscore) or nil;
	end
	if not prefix or node:sub(1, #prefix) ~= prefix or #node == #prefix then return nil; end
	return node:sub(#prefix + 1);
end

local function enforce_account_nickname(event)
	local stanza = event.stanza;
	local occupant = event.occupant or event.dest_occupant;
	local nick = occupant and jid_resource(occupant.nick);
	local name = account_name(stanza.attr.from);
	if name and nick and nodeprep(nick) == name then return; end
	module:log("info", "%s may not take the nickname %s", tostring(stanza.attr.from), tostring(nick));
	event.origin.send(st.error_reply(stanza, "cancel", "not-acceptable", "The nickname must be the account's name",
		event.room.jid));
	return true;
end

module:hook("muc-occupant-pre-join", enforce_account_nickname, 100);
module:hook("muc-occupant-pre-change", enforce_account_nickname, 100);
