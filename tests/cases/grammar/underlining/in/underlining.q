@ Definitions are underlined in the index; type names become reserved words.
@c
struct node { int value; struct node *next; };
typedef struct node *list;
static int length;

@ A function definition.
@c
int count(list l)
{
  node n;
  length = 0;
  return length;
}

@ Uses only.
@c
count(l);
