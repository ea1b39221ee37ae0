-- Neovim as the language server's client: attaches druxls to a literate source
-- and checks what the editor receives: diagnostics, definition, references and
-- hover.  Uses only what Neovim 0.7 offers.  Run by neovim_test.sh:
--   nvim --headless --clean -c "luafile neovim_client.lua" (DRUXLS, PROGRAM_DIR set)
local failures = {}
local function check(ok, what)
  if not ok then table.insert(failures, what) end
end

local function run()
  local dir = os.getenv("PROGRAM_DIR")
  vim.cmd("edit " .. dir .. "/prog.q")
  local buf = vim.api.nvim_get_current_buf()
  local id = vim.lsp.start_client({ name = "druxls", cmd = { os.getenv("DRUXLS") }, root_dir = dir })
  check(id ~= nil, "start_client")
  vim.lsp.buf_attach_client(buf, id)
  local client = vim.lsp.get_client_by_id(id)

  -- The diagnostics land on the include file's buffer.
  local part = vim.uri_to_bufnr(vim.uri_from_fname(dir .. "/part.q"))
  local published = vim.wait(10000, function() return #vim.diagnostic.get(part) >= 2 end, 20)
  check(published, "diagnostics were not published")
  local messages = {}
  for _, d in ipairs(vim.diagnostic.get(part)) do
    table.insert(messages, d.lnum .. ":" .. d.message)
  end
  table.sort(messages)
  check(table.concat(messages, "|") == "6:Never defined: <Say goodbye>|6:Not present: <Say goodbye>",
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

  client.stop()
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
