-- DRUX in Neovim (0.7 or later): literate sources (.q, .qal, .w, and a .ch
-- beside one of them) get the filetype "drux", and druxls is started for them, one
-- server per directory.  In init.lua:
--   dofile("/path/to/drux/editors/neovim/drux.lua").setup()
-- Options: cmd (default { "druxls" }) and init_options (for example
-- { changeFile = "other.ch" }, or for the C features through clangd
-- { compileCommands = "build", compileFlags = { "-Wall" }, clangd = "clangd" }).
local M = {}

local clients = {}  -- by directory

function M.attach(buf)
  local root = vim.fn.fnamemodify(vim.api.nvim_buf_get_name(buf), ":p:h")
  local id = clients[root]
  local client = id and vim.lsp.get_client_by_id(id)
  if client == nil or client.is_stopped() then
    id = vim.lsp.start_client({ name = "druxls", cmd = M.options.cmd or { "druxls" }, root_dir = root,
                                init_options = M.options.init_options })
    clients[root] = id
  end
  if id ~= nil then vim.lsp.buf_attach_client(buf, id) end
  return id
end

function M.setup(options)
  M.options = options or {}
  local group = vim.api.nvim_create_augroup("drux", { clear = true })
  vim.api.nvim_create_autocmd({ "BufRead", "BufNewFile" }, {
    group = group,
    pattern = { "*.q", "*.qal", "*.w" },
    callback = function() vim.bo.filetype = "drux" end,
  })
  vim.api.nvim_create_autocmd({ "BufRead", "BufNewFile" }, {
    group = group,
    pattern = "*.ch",
    callback = function(args)
      local base = vim.api.nvim_buf_get_name(args.buf):sub(1, -4)
      for _, extension in ipairs({ ".q", ".qal", ".w" }) do
        if vim.fn.filereadable(base .. extension) == 1 then vim.bo.filetype = "drux" end
      end
    end,
  })
  vim.api.nvim_create_autocmd("FileType", {
    group = group,
    pattern = "drux",
    callback = function(args) M.attach(args.buf) end,
  })
end

return M
