-- Neovim as the language server's client, set up by the configuration the
-- README gives (editors/neovim/drux.lua): checks what the editor receives:
-- diagnostics (the compiler's too, through clangd), definition,
-- references, hover, semantic tokens, and a rename
-- of a section name carried out by the editor's own command.  Uses only what
-- Neovim 0.7 offers.  Run by neovim_test.sh:
--   nvim --headless --clean -c "luafile neovim_client.lua" (DRUXLS, PROGRAM_DIR, DRUX_EDITORS set)
local failures = {}
local function check(ok, what)
  if not ok then table.insert(failures, what) end
end

local function run()
  local dir = os.getenv("PROGRAM_DIR")
  local drux = dofile(os.getenv("DRUX_EDITORS") .. "/neovim/drux.lua")
  drux.setup({ cmd = { os.getenv("DRUXLS") } })
  vim.cmd("edit " .. dir .. "/prog.q")
  local buf = vim.api.nvim_get_current_buf()
  check(vim.bo[buf].filetype == "drux", "filetype: " .. vim.bo[buf].filetype)
  local client = nil
  vim.wait(10000, function()
    for _, c in pairs(vim.lsp.buf_get_clients(buf)) do client = c end
    return client ~= nil
  end, 20)
  check(client ~= nil, "druxls was not attached")

  -- The diagnostics land on the include file's buffer.
  local part = vim.uri_to_bufnr(vim.uri_from_fname(dir .. "/part.q"))
  local published = vim.wait(10000, function() return #vim.diagnostic.get(part) >= 1 end, 20)
  check(published, "diagnostics were not published")
  local messages = {}
  for _, d in ipairs(vim.diagnostic.get(part)) do
    table.insert(messages, d.lnum .. ":" .. d.message)
  end
  table.sort(messages)
  check(table.concat(messages, "|") == "6:Not present: <Say goodbye>",
        "diagnostics: " .. table.concat(messages, "|"))

  local function at(line, character)
    return { textDocument = { uri = vim.uri_from_bufnr(buf) }, position = { line = line, character = character } }
  end
  local function places(result)
    local list = {}
    for _, l in ipairs(result or {}) do
      table.insert(list, vim.fn.fnamemodify(vim.uri_to_fname(l.uri), ":t") .. ":" .. l.range.start.line)
    end
    table.sort(list)
    return table.concat(list, " ")
  end

  local answer = client.request_sync("textDocument/definition", at(8, 6), 10000, buf)
  check(answer and places(answer.result) == "part.q:4 prog.q:13", "definition: " .. vim.inspect(answer))

  local params = at(8, 6)
  params.context = { includeDeclaration = true }
  answer = client.request_sync("textDocument/references", params, 10000, buf)
  check(answer and places(answer.result) == "part.q:4 prog.q:12 prog.q:13 prog.q:8", "references: " .. vim.inspect(answer))

  answer = client.request_sync("textDocument/hover", at(18, 3), 10000, buf)
  local value = answer and answer.result and answer.result.contents.value or ""
  check(value:find("**@<Global variables@>**", 1, true) ~= nil, "hover name: " .. value)
  check(value:find("hello, world", 1, true) ~= nil, "hover code: " .. value)

  -- The editor's own definition command moves the cursor to the first place.
  vim.api.nvim_win_set_cursor(0, { 19, 3 })
  answer = client.request_sync("textDocument/definition", vim.lsp.util.make_position_params(), 10000, buf)
  check(answer and places(answer.result) == "part.q:1 prog.q:18", "definition at the cursor: " .. vim.inspect(answer))

  -- Semantic tokens: the first is the limbo's TeX (type 0, "comment", with the
  -- documentation modifier), and the "@*" after it a control code (type 7).
  answer = client.request_sync("textDocument/semanticTokens/full", { textDocument = { uri = vim.uri_from_bufnr(buf) } }, 10000, buf)
  local data = answer and answer.result and answer.result.data or {}
  check(#data > 50 and #data % 5 == 0, "semantic tokens: " .. #data)
  check(table.concat(data, ",", 1, 10) == "0,0,19,0,1,1,0,2,7,0", "first semantic tokens: " .. table.concat(data, ",", 1, 10))

  -- Rename a section name from its use in main with the editor's command: the
  -- citation "@<Print the...@>" would stop matching and is written in full, and
  -- the definition in part.q follows.
  vim.api.nvim_win_set_cursor(0, { 9, 6 })
  vim.lsp.buf.rename("Write the greeting")
  local renamed = vim.wait(10000, function()
    return vim.api.nvim_buf_get_lines(buf, 8, 9, false)[1] == "  @<Write the greeting@>;"
  end, 20)
  check(renamed, "rename: " .. vim.inspect(vim.api.nvim_buf_get_lines(buf, 8, 14, false)))
  check(vim.api.nvim_buf_get_lines(buf, 12, 13, false)[1] == "@ The greeting goes through |@<Write the greeting@>|.",
        "rename of the abbreviation: " .. vim.inspect(vim.api.nvim_buf_get_lines(buf, 12, 13, false)))
  local part_lines = vim.api.nvim_buf_get_lines(part, 0, -1, false)
  check(part_lines[5] == "@ @<Write the greeting@>+=", "rename in part.q: " .. vim.inspect(part_lines))

  -- A ".w" source: the README's set-up gives it the filetype and a server, and
  -- the server applies the ".ch" of the same name; that ".ch" is a source too.
  vim.o.hidden = true
  vim.cmd("edit " .. dir .. "/web/greeter.w")
  local web = vim.api.nvim_get_current_buf()
  check(vim.bo[web].filetype == "drux", "filetype of a .w: " .. vim.bo[web].filetype)
  local web_client = nil
  vim.wait(10000, function()
    for _, c in pairs(vim.lsp.buf_get_clients(web)) do web_client = c end
    return web_client ~= nil
  end, 20)
  check(web_client ~= nil, "druxls was not attached to the .w")
  if web_client ~= nil then
    answer = web_client.request_sync("textDocument/hover",
      { textDocument = { uri = vim.uri_from_bufnr(web) }, position = { line = 18, character = 3 } }, 10000, web)
    value = answer and answer.result and answer.result.contents.value or ""
    check(value:find("hello, world", 1, true) ~= nil, "hover in the .w, with its .ch: " .. value)
  end
  vim.cmd("edit " .. dir .. "/web/greeter.ch")
  check(vim.bo.filetype == "drux", "filetype of the .ch beside a .w: " .. vim.bo.filetype)

  -- The compiler's error in the code of a section name stands at the name
  -- it is about ("p") in the literate source. The set-up script installs
  -- clangd, so its absence is a failure, not a reason to skip.
  local typed_client = nil
  check(vim.fn.executable("clangd") == 1, "clangd is on PATH")
  if vim.fn.executable("clangd") == 1 then
    vim.cmd("edit " .. dir .. "/compiled/typed.q")
    local typed = vim.api.nvim_get_current_buf()
    local function compiler()
      local found = {}
      for _, d in ipairs(vim.diagnostic.get(typed)) do
        if d.source == "clangd" then table.insert(found, d) end
      end
      return found
    end
    vim.wait(30000, function() return #compiler() > 0 end, 50)
    local found = compiler()
    local seen = {}
    for _, d in ipairs(found) do
      table.insert(seen, d.lnum .. ":" .. d.col .. ":" .. d.severity .. ":" .. d.message)
    end
    check(#found == 1 and found[1].lnum == 7 and found[1].col == 13 and found[1].severity == vim.diagnostic.severity.ERROR,
          "compiler diagnostics: " .. table.concat(seen, "|"))
    for _, c in pairs(vim.lsp.buf_get_clients(typed)) do typed_client = c end
  end

  client.stop()
  if web_client ~= nil then web_client.stop() end
  if typed_client ~= nil then typed_client.stop() end
  vim.wait(5000, function() return client.is_stopped() end, 20)
end

local ok, err = pcall(run)
if not ok then table.insert(failures, "error: " .. tostring(err)) end
if #failures > 0 then
  io.stderr:write("FAILED\n" .. table.concat(failures, "\n") .. "\n")
  vim.cmd("cquit 1")
else
  io.stdout:write("ok\n")
  vim.cmd("qall!")
end
