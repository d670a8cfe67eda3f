-- The hosted IM service's own rules on top of Prosody, for the chat domain:
--  * every message with a body and an id from a signed-in client is confirmed
--    to its sender with a new server id ("mid"), which replaces the id on the
--    routed copy; receipts, acknowledgements, confirmations and messages
--    without a body are never confirmed, but are routed with a new id all the
--    same (error answers keep the id of what they answer). So no sender
--    chooses the id a message arrives with, nor guesses one (they are random):
--    a peer cannot pass its message off as another's that a client keeps;
--  * a repeat is told by its content: per sender, each client id is
--    remembered with the server id it was given, a digest of what it said
--    (body, type and bare recipient) and when. The same id with the same
--    digest (a client resending after a lost confirmation) is confirmed again
--    with the first server id and not routed a second time; the same id with
--    another content (another device of the same user, whose ids are its own
--    clock) is a new message. What is remembered lives in the server's
--    storage, so a restart forgets none of it, and a message is confirmed
--    only once what it was given is written there (written for many messages
--    at once, after the message was routed: should that write fail, the
--    message is refused to its sender although it went on, so a resend may
--    reach its addressee twice, but is never lost);
--  * a message holding a configured forbidden word is refused with error code
--    408 for its id and not delivered;
--  * a delay stamp a client wrote is taken off: only the service and its rooms
--    date what they relay;
--  * a client that answers what it is handed (a receipt once stored, or a
--    release when it leaves a message unstored) says so at sign-in with
--    <iq type='set'><keeping xmlns='parle:x:keeping'/></iq>, before its initial
--    presence. Only for such a session is anything kept: what goes to a user
--    that a receipt answers (a chat message with a body, a group's message) is
--    kept, keyed by its conversation (the bare address it comes from) and id,
--    until that user's receipt or release for that conversation and id, and
--    at every sign-in (initial presence) of an answering session all of it is
--    handed over again, stamped with the time it was first kept. What goes to
--    sessions that do not answer (any other XMPP client) is written to them
--    once and not kept; what goes to a user with nobody online is kept and
--    handed over at the next sign-in: kept on for an answering session, dropped
--    once written to one that does not answer;
--  * what cannot be kept or remembered (a bound reached, storage refusing) is
--    refused to its sender with resource-constraint from the chat domain, and
--    neither confirmed nor routed: a confirmation goes out only once the
--    message is kept (where it is kept) and remembered.
-- Confirmations and refusals come from the chat domain itself: clients take
-- them from nobody else, since any peer can write a stanza that looks like one.
-- The session token (for the file store and the automatic sign-in) comes from
-- the authentication module, mod_auth_parle_token.
--
-- Options (on the chat domain's VirtualHost):
--   parle_forbidden_words         words that get a message refused (none)
--   parle_kept_max_messages       messages kept per user (10000)
--   parle_kept_max_age            seconds a kept message stays at most (30 days)
--   parle_remembered_ids_seconds  seconds each client id is remembered at least (600)
--   parle_remembered_ids_max      client ids remembered per sender (10000); past
--                                 it the ones older than the seconds above go,
--                                 and if none is that old the message is refused
-- Storage: the module keeps in the host's configured storage, made for it on
-- SQL (storage = "sql"), where keeping or releasing one message writes one row.
-- On SQLite the remembered ids go to a table of the module's own,
-- "parle_remembered_ids" (one row per id, with the index
-- "parle_remembered_ids_when" by host, sender and time); elsewhere to the
-- archive store of that name. On SQLite it also switches the database to
-- write-ahead logging with normal synchronisation: each commit then outlives a
-- crash or restart of the server without a disk flush of its own (which
-- otherwise costs each message tens of milliseconds); the log is flushed, and
-- copied into the database, at 10,000 pages (40 MB).
local st = require "util.stanza";
local jid_bare = require "util.jid".bare;
local jid_split = require "util.jid".split;
local random_bytes = require "util.random".bytes;
local hex = require "util.hex";
local sha256 = require "util.hashes".sha256;
local datetime = require "util.datetime";
local user_exists = require "core.usermanager".user_exists;
local s_format, s_unpack = string.format, string.unpack;
local t_concat, t_unpack = table.concat, table.unpack;

local receipts_xmlns = "urn:xmpp:receipts";
local keeping_xmlns = "parle:x:keeping";
local stanzas_xmlns = "urn:ietf:params:xml:ns:xmpp-stanzas";
local delay_xmlns = "urn:xmpp:delay";

local forbidden_words = module:get_option_array("parle_forbidden_words", {});
local kept_max_messages = module:get_option_number("parle_kept_max_messages", 10000);
local kept_max_age = module:get_option_number("parle_kept_max_age", 30 * 24 * 3600);
local remembered_seconds = module:get_option_number("parle_remembered_ids_seconds", 600);
local remembered_max = module:get_option_number("parle_remembered_ids_max", 10000);

-- Per user, what is kept for it: keyed by conversation and id, with = conversation.
local kept = module:open_store("parle_kept", "archive");
-- Per sender, the client ids seen: keyed by the client id and a digest of it
-- and what the message said, value = <remembered mid="server id"/>, with = client id.
local remembered = module:open_store("parle_remembered_ids", "archive");

-- ---- SQLite

local function tune_sqlite(engine)
	local conn = engine.conn;
	if not conn then return; end
	conn:autocommit(true);
	-- The log is copied back into the database, and both are flushed to disk,
	-- once it holds this many pages (40 MB): at SQLite's default of 1,000, a
	-- server busy with messages waits on the disk a few times a second.
	for _, pragma in ipairs({ "PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA wal_autocheckpoint=10000" }) do
		local stmt, err = conn:prepare(pragma);
		if stmt then
			stmt:execute();
			stmt:close();
		else
			module:log("warn", "%s failed: %s", pragma, tostring(err));
		end
	end
	conn:autocommit(false);
end

-- The SQL storage shares one engine per database among hosts; it connects on
-- first use and again after losing its connection, and each connection is tuned.
for _, engine in pairs(module:shared("/*/sql/connections")) do
	if engine.params and engine.params.driver == "SQLite3" and not engine.parle_tuned then
		engine.parle_tuned = true;
		local onconnect = engine.onconnect;
		engine.onconnect = function(self)
			local ok, err = onconnect(self);
			if ok ~= false then tune_sqlite(self); end
			return ok, err;
		end
		tune_sqlite(engine);
	end
end

-- ---- confirmations and repeats

-- 128 random bits in hexadecimal: no "_", which clients read as a separator in
-- the ids of error answers. The random bytes are read many ids at a time.
local random_pool, random_at = "", 1;
local function new_server_id()
	if random_at + 15 > #random_pool then
		random_pool, random_at = random_bytes(16 * 64), 1;
	end
	local high, low = s_unpack("i8i8", random_pool, random_at);
	random_at = random_at + 16;
	return s_format("%016x%016x", high, low);
end

-- One goes for every message, and building a stanza and serialising it
-- costs more than all else the service does for the message: unless a filter
-- of the stream (stream management, a WebSocket's framing) must see it as a
-- stanza, it is written out here as the stream carries it, from parts (the
-- session's head, written once, and strings that exist already), gathered per
-- session and written in one go once the server's loop has read what it could
-- (write_gathered, from flush).
local xml_escape = st.xml_escape;
local confirmation_middle, confirmation_tail = "'><body/><received xmlns='"..receipts_xmlns.."' mid='", "</received></message>";
-- session -> its parts, with their number as n (the tables stay with their
-- sessions, for the next time)
local gathered = {};
local function confirm(origin, client_id, mid)
	local filters = origin.filters;
	local stanza_filters = filters and filters["stanzas/out"];
	if stanza_filters and #stanza_filters > 0 then
		origin.send(st.message({ to = origin.full_jid, from = module.host, id = client_id })
			:tag("body"):up()
			:tag("received", { xmlns = receipts_xmlns, mid = mid }):text(client_id):up());
		return;
	end
	local head = origin.parle_confirmation_head;
	if not head then
		head = "<message to='"..xml_escape(origin.full_jid).."' from='"..xml_escape(module.host).."' id='";
		origin.parle_confirmation_head = head;
	end
	local id = xml_escape(client_id);
	local parts = gathered[origin];
	if not parts then
		parts = origin.parle_confirmation_parts or {};
		origin.parle_confirmation_parts = parts;
		parts.n = 0;
		gathered[origin] = parts;
	end
	local n = parts.n;
	parts[n + 1], parts[n + 2], parts[n + 3], parts[n + 4], parts[n + 5], parts[n + 6], parts[n + 7] =
		head, id, confirmation_middle, mid, "'>", id, confirmation_tail;
	parts.n = n + 7;
end

local function write_gathered()
	for origin, parts in pairs(gathered) do
		local n = parts.n;
		origin.send(t_concat(parts, "", 1, n));
		for i = 1, n do parts[i] = nil; end
		parts.n = 0;
		gathered[origin] = nil;
	end
end

local function refuse_for_want_of_room(origin, client_id)
	origin.send(st.message({ type = "error", id = client_id, from = module.host, to = origin.full_jid })
		:tag("error", { type = "wait" })
		:tag("resource-constraint", { xmlns = stanzas_xmlns }):up():up());
end

local function holds_forbidden_word(text)
	for _, word in ipairs(forbidden_words) do
		if word ~= "" and text:find(word, 1, true) then return true; end
	end
	return false;
end

-- Whether the store has room for one more item of the user, after dropping
-- those dated before `older_than` if it is full.
local function has_room(store, user, max, older_than)
	local _, total = store:find(user, { limit = 0, total = true });
	if type(total) ~= "number" then return false; end
	if total < max then return true; end
	store:delete(user, { ["end"] = older_than });
	_, total = store:find(user, { limit = 0, total = true });
	return type(total) == "number" and total < max;
end

-- ---- what each sender's ids were given
--
-- Each sender's window of remembered ids is read from storage once, at its
-- first message since the server started (or since it was last idle), and
-- then looked up in memory: a new message costs no read. In memory each id is
-- a 64-bit number drawn from its key, not a string: Prosody collects garbage
-- eagerly, and every string held is visited again at each collection, so
-- windows of strings would slow every stanza of the server. For the same
-- reason what is made for every message is kept small. What a loop of the
-- server adds is written in one transaction when the loop has read all it
-- could, and confirmed to its senders once that transaction holds; a message
-- the write fails for is refused then (it went on to its addressee already: a
-- resend comes as a new message, doubled rather than lost).

-- sender -> { ids = { [number of key] = when it was written, or its row until then },
--             count = ids in storage and pending, used = time }
local windows = {};

-- What a message was given, until it is written: an array, one for every
-- message, used again once written. Its key is the client id and the first 16
-- bytes of its DIGEST in hexadecimal, written out only where a string is
-- needed (key_of); HIGH, the digest's first 8 bytes as a number, is what the
-- id is held under in memory. NODE is the user of this host it goes to, or
-- false; WAITING, who else sent it meanwhile, to confirm as well once it holds.
local ORIGIN, CLIENT_ID, DIGEST, HIGH, MID, NODE, WINDOW, WAITING = 1, 2, 3, 4, 5, 6, 7, 8;
local spare_rows, spare_rows_max = {}, 256;

local function key_of(client_id, digest)
	return s_format("%s:%016x%016x", client_id, s_unpack(">i8>i8", digest));
end

-- Rows not yet written, in order, and an empty array to take their place
-- while they are.
local pending, spare = {}, {};
local flush_scheduled = false;

-- Where the ids are written: on SQLite, a table of the module's own, with one
-- index (by host, sender and time), written many rows to a transaction;
-- elsewhere the archive store, a row at a time. Prosody's archive table keeps
-- five indexes for queries the window never makes, and each of its appends
-- commits on its own: a message's id would cost more than routing it.
-- Either way: keys(sender) is an iterator of the sender's keys and when each
-- was written (or nil and an error), mid(sender, key, when) the server id the
-- key was given (or nil), forget_before(sender, when) drops the older ones,
-- and write(rows, when) is true when all rows were written, else a table
-- saying for each row whether it was.
local ids_in_store = {
	keys = function(sender)
		local items, err = remembered:find(sender);
		if not items then return nil, err; end
		return function()
			local key, _, when = items();
			return key, when;
		end;
	end,
	-- The server id is written in a stanza: Prosody's own archive store takes
	-- nothing else (an SQL one took it as a string before).
	mid = function(sender, key)
		local value = remembered:get(sender, key);
		if type(value) == "string" then return value; end
		return st.is_stanza(value) and value.attr.mid or nil;
	end,
	forget_before = function(sender, when) return remembered:delete(sender, { ["end"] = when }); end,
	write = function(rows, when)
		local results, all = {}, true;
		for i, row in ipairs(rows) do
			results[i] = remembered:append(row[ORIGIN].username, key_of(row[CLIENT_ID], row[DIGEST]),
				st.stanza("remembered", { mid = row[MID] }), when, row[CLIENT_ID]) ~= nil;
			all = all and results[i];
		end
		return all or results;
	end,
};

-- Many rows to a statement: each run of one costs as much as a few rows. The
-- host and the time are the statement's first two values, shared by its rows;
-- each row's key is written out by SQLite, as key_of writes it.
local ids_per_insert = 32;
local insert_ids_sqls = {};
-- The statement that writes `n` rows.
local function insert_ids_sql(n)
	local sql = insert_ids_sqls[n];
	if not sql then
		local rows = {};
		for i = 0, n - 1 do
			local at = 2 + 4 * i;
			rows[#rows + 1] = ("(?1,?%d,?%d||':'||lower(hex(substr(CAST(?%d AS BLOB),1,16))),?2,?%d)"):format(at + 1,
				at + 2, at + 3, at + 4);
		end
		sql = [[INSERT INTO "parle_remembered_ids" ("host", "user", "key", "when", "mid") VALUES ]]
			..t_concat(rows, ",")..";";
		insert_ids_sqls[n] = sql;
	end
	return sql;
end

local function ids_in_table(engine, host)
	local function select(sql, ...)
		local ok, rows = engine:transaction(function(...) return engine:select(sql, ...); end, ...);
		if not ok then return nil, rows; end
		return rows;
	end
	-- A statement's values, reused: one table of them for every statement
	-- would be a good part of what the module makes for a message.
	local values = {};
	local function insert(rows, when)
		values[1], values[2] = host, when;
		for first = 1, #rows, ids_per_insert do
			local last = math.min(first + ids_per_insert - 1, #rows);
			local at = 2;
			for i = first, last do
				local row = rows[i];
				values[at + 1], values[at + 2], values[at + 3], values[at + 4] =
					row[ORIGIN].username, row[CLIENT_ID], row[DIGEST], row[MID];
				at = at + 4;
			end
			engine:insert(insert_ids_sql(last - first + 1), t_unpack(values, 1, at));
		end
	end
	return {
		keys = function(sender)
			local rows, err = select([[SELECT "key", "when" FROM "parle_remembered_ids" WHERE "host"=? AND "user"=?;]],
				host, sender);
			if not rows then return nil, err; end
			return function()
				local row = rows();
				if row then return row[1], row[2]; end
			end;
		end,
		mid = function(sender, key, when)
			local rows = select([[SELECT "mid" FROM "parle_remembered_ids" WHERE "host"=? AND "user"=? AND "when"=?
				AND "key"=?;]], host, sender, when, key);
			local row = rows and rows();
			return row and row[1] or nil;
		end,
		forget_before = function(sender, when)
			return engine:transaction(function()
				engine:delete([[DELETE FROM "parle_remembered_ids" WHERE "host"=? AND "user"=? AND "when"<?;]],
					host, sender, when);
			end);
		end,
		write = function(rows, when)
			local ok, err = engine:transaction(insert, rows, when);
			for i = 1, #values do values[i] = nil; end
			if not ok then
				module:log("warn", "cannot remember %d ids: %s", #rows, tostring(err));
				-- A statement that failed fails once more when next run, whatever
				-- storage does by then: the next write prepares its own.
				for _, sql in pairs(insert_ids_sqls) do
					local prepared = engine:prepquery(sql);
					local stmt = engine.prepared[prepared];
					if stmt then
						engine.prepared[prepared] = nil;
						stmt:close();
					end
				end
			end
			return ok and true or false;
		end,
	};
end

local id_storage = ids_in_store;
do
	local engine, host;
	for i = 1, math.huge do
		local name, value = debug.getupvalue(remembered.append, i);
		if not name then break; end
		if name == "engine" and type(value) == "table" and value.transaction then engine = value; end
		if name == "host" and type(value) == "string" then host = value; end
	end
	if engine and host and engine.params and engine.params.driver == "SQLite3" then
		-- Rows in the order they are written, found through an index by
		-- sender and time: a loop's ids all go to the end of both b-trees,
		-- however the client chooses its ids (many choose them at random),
		-- and the oldest are the first.
		local ok, err = engine:transaction(function()
			engine:execute([[CREATE TABLE IF NOT EXISTS "parle_remembered_ids" ("host" TEXT NOT NULL, "user" TEXT NOT NULL,
				"key" TEXT NOT NULL, "when" INTEGER NOT NULL, "mid" TEXT NOT NULL);]]);
			engine:execute([[CREATE INDEX IF NOT EXISTS "parle_remembered_ids_when" ON "parle_remembered_ids"
				("host", "user", "when");]]);
		end);
		if ok then
			id_storage = ids_in_table(engine, host);
		else
			module:log("warn", "cannot make the table of remembered ids, the archive store keeps them: %s", tostring(err));
		end
	end
end

local function flush()
	flush_scheduled = false;
	local rows = pending;
	local n = #rows;
	if n == 0 then return write_gathered(); end
	pending, spare = spare or {}, nil;
	local when = os.time();
	local results = id_storage.write(rows, when);
	for i = 1, n do
		local row = rows[i];
		rows[i] = nil;
		local window, number, waiting = row[WINDOW], row[HIGH], row[WAITING];
		local current = window.ids[number] == row;
		if results == true or (results and results[i]) then
			if current then window.ids[number] = when; end
			confirm(row[ORIGIN], row[CLIENT_ID], row[MID]);
			if waiting then
				for _, w in ipairs(waiting) do confirm(w.origin, w.client_id, row[MID]); end
			end
		else
			if current then
				window.ids[number] = nil;
				window.count = window.count - 1;
			end
			module:log("warn", "cannot remember %s from %s, refused", row[CLIENT_ID], row[ORIGIN].username);
			refuse_for_want_of_room(row[ORIGIN], row[CLIENT_ID]);
			if waiting then
				for _, w in ipairs(waiting) do refuse_for_want_of_room(w.origin, w.client_id); end
			end
		end
		if #spare_rows < spare_rows_max then
			for j = 1, WAITING do row[j] = nil; end
			spare_rows[#spare_rows + 1] = row;
		end
	end
	spare = rows;
	write_gathered();
end

-- Written, and confirmed, once the server has read what it could in this loop.
local function write_soon()
	if flush_scheduled then return; end
	flush_scheduled = true;
	module:add_timer(0, flush);
end

module:hook_global("server-stopping", flush);
function module.unload() flush(); end

-- The number a key is held under in memory: the first 8 bytes of the digest
-- it ends with, as HIGH (of the key itself, should it not end with one).
local function number_of(key)
	local digest = key:match(":(%x+)$");
	digest = digest and #digest == 32 and hex.from(digest);
	return (s_unpack(">i8", digest or sha256(key)));
end

-- The sender's window, read from storage if it is not in memory; nil and an
-- error when storage cannot be read.
local function window_of(sender)
	local window = windows[sender];
	if not window then
		local keys, err = id_storage.keys(sender);
		if not keys then return nil, err; end
		window = { ids = {}, count = 0 };
		for key, when in keys do
			window.ids[number_of(key)] = when;
			window.count = window.count + 1;
		end
		windows[sender] = window;
	end
	window.used = os.time();
	return window;
end

-- Whether the sender's window has room for one more id, after forgetting
-- those older than the window's seconds if it is full; and the window.
local function window_has_room(sender, window)
	if window.count < remembered_max then return true, window; end
	flush();
	id_storage.forget_before(sender, os.time() - remembered_seconds);
	windows[sender] = nil;
	window = window_of(sender);
	return window ~= nil and window.count < remembered_max, window;
end

-- The id is given; its sender is confirmed once it is written.
local function remember(row)
	local window = row[WINDOW];
	window.ids[row[HIGH]] = row;
	window.count = window.count + 1;
	pending[#pending + 1] = row;
	write_soon();
end

-- Windows of senders quiet for longer than the window's seconds leave memory;
-- storage keeps them.
module:add_timer(remembered_seconds, function()
	local idle = os.time() - remembered_seconds;
	for sender, window in pairs(windows) do
		if window.used < idle then windows[sender] = nil; end
	end
	return remembered_seconds;
end);

-- A message from a client on its way to a user of this host, not yet
-- confirmed: it is once it is kept (or known to need no keeping).
local unconfirmed = setmetatable({}, { __mode = "k" });

-- The user of this host a stanza goes to, or nil.
local function local_recipient(stanza)
	local node, host = jid_split(stanza.attr.to);
	if node and host == module.host and user_exists(node, host) then return node; end
end

-- What a message's children say of it, in one walk: its body (as get_child
-- finds it), whether it carries a delay stamp, and whether it answers another
-- message (a receipt or acknowledgement names the message it answers in its
-- own element; a request for a receipt makes no message one).
local function children_of(stanza)
	local body, delayed, answer;
	local own_xmlns = stanza.attr.xmlns;
	for _, child in ipairs(stanza.tags) do
		local name, xmlns = child.name, child.attr.xmlns;
		if name == "body" then
			if not body and (xmlns == own_xmlns or xmlns == nil) then body = child; end
		elseif name == "delay" then
			delayed = delayed or xmlns == delay_xmlns;
		elseif xmlns == receipts_xmlns and (name == "received" or name == "acked" or name == "delivery") then
			answer = true;
		end
	end
	return body, delayed, answer;
end

local function on_message(event)
	local origin, stanza = event.origin, event.stanza;
	if origin.type ~= "c2s" or not origin.full_jid then return; end
	local body, delayed, answer = children_of(stanza);
	-- Only the service and its rooms date what they relay: clients take a delay
	-- stamp in their names, so one a sender wrote must not reach them.
	if delayed then stanza:remove_children("delay", delay_xmlns); end
	if stanza.attr.type == "error" then return; end
	local client_id = stanza.attr.id;
	if not body or answer or not client_id or client_id == "" then
		stanza.attr.id = new_server_id();
		return;
	end

	-- The body's one text as it is, without the copy get_text makes.
	local text = body[1];
	if #body ~= 1 or type(text) ~= "string" then text = body:get_text() or ""; end
	if holds_forbidden_word(text) then
		origin.send(st.message({ type = "error", id = client_id, from = module.host, to = origin.full_jid })
			:tag("error", { type = "modify", code = "408" })
			:tag("policy-violation", { xmlns = stanzas_xmlns }):up():up());
		return true;
	end

	local sender = origin.username;
	-- The text is hashed on its own first: it may be long, and is not copied.
	local digest = sha256(sha256(text).."\0"..(stanza.attr.type or "normal").."\0"..(jid_bare(stanza.attr.to) or "")
		.."\0"..client_id);
	local high = s_unpack(">i8", digest);
	local window, err = window_of(sender);
	if not window then
		module:log("warn", "cannot look up %s from %s, refused: %s", client_id, sender, tostring(err));
		refuse_for_want_of_room(origin, client_id);
		return true;
	end
	local known = window.ids[high];
	if type(known) == "number" then
		-- A repeat (rare): what the first was given is read back.
		local mid = id_storage.mid(sender, key_of(client_id, digest), known);
		if mid then
			confirm(origin, client_id, mid);
			write_soon();
			return true;
		end
	elseif known and known[DIGEST] == digest and known[CLIENT_ID] == client_id then
		-- Confirmed with the first, once what it was given is written.
		local waiting = known[WAITING];
		if not waiting then
			waiting = {};
			known[WAITING] = waiting;
		end
		waiting[#waiting + 1] = { origin = origin, client_id = client_id };
		return true;
	end
	local room;
	room, window = window_has_room(sender, window);
	if not room then
		module:log("warn", "cannot remember %s from %s, refused: %d ids remembered, none older than %d s", client_id,
			sender, remembered_max, remembered_seconds);
		refuse_for_want_of_room(origin, client_id);
		return true;
	end
	local mid, node = new_server_id(), local_recipient(stanza);
	local row = spare_rows[#spare_rows];
	if row then
		spare_rows[#spare_rows] = nil;
		row[ORIGIN], row[CLIENT_ID], row[DIGEST], row[HIGH], row[MID], row[NODE], row[WINDOW] =
			origin, client_id, digest, high, mid, node or false, window;
	else
		row = { origin, client_id, digest, high, mid, node or false, window };
	end
	stanza.attr.id = mid;
	if node then
		unconfirmed[stanza] = row;
		return;
	end
	remember(row);
end

module:hook("pre-message/bare", on_message, 1000);
module:hook("pre-message/full", on_message, 1000);
module:hook("pre-message/host", on_message, 1000);

-- ---- keeping

module:hook("iq-set/host/"..keeping_xmlns..":keeping", function(event)
	local origin, stanza = event.origin, event.stanza;
	if origin.type ~= "c2s" or not origin.username then return; end
	origin.parle_answers = true;
	origin.send(st.reply(stanza));
	return true;
end);

-- Whether the user's client answers the stanza with a receipt once it stored it.
local function awaits_receipt(stanza)
	if stanza.name ~= "message" or not stanza.attr.id or stanza.attr.id == "" then return false; end
	local body, _, answer = children_of(stanza);
	if answer then return false; end
	local t = stanza.attr.type;
	return t == "groupchat" or (t == "chat" and body ~= nil);
end

local function kept_key(conversation, id)
	return conversation.." "..id;
end

-- The key it is kept under for the user, or nil when it cannot be kept.
local function keep(node, stanza)
	local conversation = jid_bare(stanza.attr.from) or module.host;
	local key = kept_key(conversation, stanza.attr.id);
	local ok, err;
	if has_room(kept, node, kept_max_messages, os.time() - kept_max_age) then
		ok, err = kept:append(node, key, stanza, os.time(), conversation);
	else
		err = "the bound of "..kept_max_messages.." messages is reached";
	end
	if not ok then
		module:log("warn", "cannot keep %s for %s: %s", stanza.attr.id, node, tostring(err));
		return nil;
	end
	return key;
end

-- The sessions the message router hands the stanza to (as mod_message
-- chooses them); none for a user with nobody online.
local function receiving_sessions(stanza)
	local full = prosody.full_sessions[stanza.attr.to];
	if full then return { full }; end
	if stanza.attr.type == "groupchat" then return {}; end
	local user = prosody.bare_sessions[jid_bare(stanza.attr.to)];
	return user and user.top_resources or {};
end

local function any_answers(sessions, except)
	for _, session in pairs(sessions) do
		if session ~= except and session.parle_answers then return true; end
	end
	return false;
end

-- Before the router writes the stanza to any stream: kept first if it must be,
-- then remembered and confirmed to its sender.
local function keep_and_confirm(event)
	local origin, stanza = event.origin, event.stanza;
	local sent = unconfirmed[stanza];
	unconfirmed[stanza] = nil;
	local node = awaits_receipt(stanza) and (sent and sent[NODE] or local_recipient(stanza));
	local sessions = node and receiving_sessions(stanza);
	local offline = sessions and #sessions == 0;
	local key;
	if node and (offline or any_answers(sessions)) then
		key = keep(node, stanza);
		if not key then
			if sent then
				refuse_for_want_of_room(sent[ORIGIN], sent[CLIENT_ID]);
			else
				origin.send(st.error_reply(stanza, "wait", "resource-constraint"));
			end
			return true;
		end
	end
	if sent then remember(sent); end
	-- Kept for the next sign-in here, and not in the offline store as well: it
	-- comes with the rest, and only once.
	if offline and stanza.attr.type ~= "groupchat" then return true; end
end

module:hook("message/full", keep_and_confirm, 10);
module:hook("message/bare", keep_and_confirm, 10);

-- The rooms hand a group's message for a member who is not in the room to the
-- offline store: kept here instead, as any message for a user with nobody online.
module:hook("message/offline/handle", function(event)
	local stanza = event.stanza;
	if not awaits_receipt(stanza) then return; end
	local node = event.username or local_recipient(stanza);
	if not node then return; end
	-- Not kept: the offline store has no room either, and the room tells its sender.
	return keep(node, stanza) ~= nil or nil;
end, 10);

-- A receipt from the user releases, for that user alone, the message of the
-- conversation it answers (the receipt goes to that conversation's address);
-- it names the id it stored the message under, the stanza's own id being the
-- service's to replace. A release names both, and goes no further.
local function release(event)
	local origin, stanza = event.origin, event.stanza;
	if origin.type ~= "c2s" or not origin.username or origin.host ~= module.host then return; end
	local released = stanza:get_child("release", keeping_xmlns);
	if released then
		local id, from = released.attr.id, jid_bare(released.attr.from);
		if id and id ~= "" and from then kept:delete(origin.username, { key = kept_key(from, id) }); end
		return true;
	end
	local received = stanza:get_child("received", receipts_xmlns);
	if not received then return; end
	local conversation = jid_bare(stanza.attr.to);
	if not conversation then return; end
	local id = received.attr.id;
	if not id or id == "" then id = received:get_text(); end
	if not id or id == "" then return; end
	kept:delete(origin.username, { key = kept_key(conversation, id) });
end

module:hook("pre-message/bare", release, 1001);
module:hook("pre-message/full", release, 1001);
module:hook("pre-message/host", release, 1001);

-- At sign-in, before the offline store hands over what it holds (receipts and
-- acknowledgements, which nobody answers). A session that does not answer gets
-- it all once, and it is dropped, unless another session of the user that
-- answers is still to answer it.
module:hook("message/offline/broadcast", function(event)
	local origin = event.origin;
	local user = origin.username;
	kept:delete(user, { ["end"] = os.time() - kept_max_age });
	local items = kept:find(user);
	if not items then return; end
	local handed = 0;
	for _, stanza, when in items do
		if not stanza:get_child("delay", "urn:xmpp:delay") then
			stanza:tag("delay", { xmlns = "urn:xmpp:delay", from = module.host, stamp = datetime.datetime(when) }):up();
		end
		origin.send(stanza);
		handed = handed + 1;
	end
	if handed > 0 and not origin.parle_answers then
		local sessions = prosody.bare_sessions[user.."@"..module.host];
		if not (sessions and any_answers(sessions.sessions, origin)) then kept:delete(user); end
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
-- Searching every string for what must be escaped is most of the walk, and
-- nearly every stanza is far from the size limit whatever it holds: the first
-- walk counts each string at the most it could be written in (an entity of
-- six bytes for each character, a namespace of its own for each attribute),
-- and only a stanza that could come near the limit so is walked again and
-- counted exactly.
local weigh_pending, weigh_parent_namespaces, weigh_levels, weigh_used = {}, {}, {}, 0;
-- The most an attribute's name and value could be written in, beyond six
-- bytes a character: " xmlns:nsN='' nsN:=''" with N of up to 19 digits.
local attribute_at_most = 18 + 2 * 19;
local function costly_reason(stanza, exact)
	-- Elements still to weigh, with their parents' namespaces and their levels
	-- (tables of the module's, reused: what is past `top` is never read, and
	-- all is let go once the stanza is weighed).
	local pending, parent_namespaces, levels, top = weigh_pending, weigh_parent_namespaces, weigh_levels, 1;
	pending[1], parent_namespaces[1], levels[1] = stanza, false, 1;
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
			if not exact then
				written = written + attribute_at_most + 6 * (#k + #v);
			elseif s_find(k, "\1", 1, true) then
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
					written = written + (exact and written_length(child, in_texts) or 6 * #child);
				else
					top = top + 1;
					if top > weigh_used then weigh_used = top; end
					pending[top], parent_namespaces[top], levels[top] = child, element.attr.xmlns or false, depth + 1;
				end
			end
		end
		if written > max_written then
			if not exact then return costly_reason(stanza, true); end
			return "the stanza would be written in more than "..max_written.." bytes";
		end
	end
	return nil;
end

local function refuse_costly_stanza(event)
	local origin, stanza = event.origin, event.stanza;
	if origin.type ~= "c2s" then return; end
	local reason = costly_reason(stanza);
	for i = 1, math.max(weigh_used, 1) do
		weigh_pending[i], weigh_parent_namespaces[i], weigh_levels[i] = nil, nil, nil;
	end
	weigh_used = 0;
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
